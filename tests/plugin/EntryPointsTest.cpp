// The analyzer as the host sees it: entry points, name, rates, results set-up.
#include <dlfcn.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <host/AnalyzerHost.h>

#include "plugin/Vornak.h"
#include "support/Command.h"

namespace {

// Reaches the analyzer by three routes: through the entry points of the built library, as an
// object driven by AnalyzerHost, and through the command-line program. In the host tests the order
// matters: channels are set on the settings object first, then SetupResults makes the results
// object from them, and before that call GetResults is null.
const std::string kPluginPath = std::string(VORNAK_BIN_DIR) + "/libvornak.so";

// Owns the loaded library for one test. RTLD_NOW makes an unresolved symbol fail at dlopen rather
// than at a later call, and RTLD_LOCAL keeps the library's symbols out of the lookups of others.
// An analyzer made through it must be destroyed before this object goes, because dlclose may unmap
// its code.
struct PluginHandle {
    void* handle = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ~PluginHandle() {
        if (handle != nullptr) dlclose(handle);
    }
    // dlsym gives null for a name that is not there, so the result has to be tested before it is
    // called.
    template <class F> F Get(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
};

TEST(EntryPoints, NameCreateAndDestroyThroughTheLibrary) {
    PluginHandle lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto name = lib.Get<const char* (*)()>("GetAnalyzerName");
    auto create = lib.Get<Analyzer* (*)()>("CreateAnalyzer");
    auto destroy = lib.Get<void (*)(Analyzer*)>("DestroyAnalyzer");
    ASSERT_TRUE(name && create && destroy);
    EXPECT_STREQ(name(), "Vornak (1)");
    destroy(nullptr); // ignored
    Analyzer* analyzer = create();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_STREQ(analyzer->GetAnalyzerName(), "Vornak (1)");
    // Compares the two addresses, not the characters; EXPECT_STREQ above has done that.
    EXPECT_EQ(analyzer->GetAnalyzerName(), name()) << "the export and the virtual are one routine";
    EXPECT_EQ(analyzer->GetMinimumSampleRateHz(), 10000u);
    EXPECT_FALSE(analyzer->NeedsRerun());
    destroy(analyzer);
}

TEST(Analyzer, FreshObjectHandsOverDefaultSettingsAndNoResults) {
    auto analyzer = std::make_unique<Vornak>();
    sdkhost::AnalyzerHost host(*analyzer);
    ASSERT_NE(host.GetSettings(), nullptr);
    EXPECT_EQ(host.GetResults(), nullptr);
    EXPECT_FALSE(analyzer->NeedsRerun());
}

struct BubbleCase {
    const char* name;
    Channel mosi;
    Channel miso;
    std::vector<Channel> expected;
};

class BubbleChannels : public ::testing::TestWithParam<BubbleCase> {};

TEST_P(BubbleChannels, AreTheAssignedDataLinesMosiFirst) {
    const BubbleCase& c = GetParam();
    auto analyzer = std::make_unique<Vornak>();
    sdkhost::AnalyzerHost host(*analyzer);
    auto* settings = static_cast<VornakSettings*>(host.GetSettings());
    settings->mMosiChannel = c.mosi;
    settings->mMisoChannel = c.miso;
    // The clock gets a channel of its own, 2, which must not turn up among the expected bubble
    // channels.
    settings->mClockChannel = Channel(0, 2);
    host.SetupResults();
    ASSERT_NE(host.GetResults(), nullptr);
    EXPECT_EQ(sdkhost::Access::Store(*host.GetResults()).BubbleChannels(), c.expected);
}

// both_swapped puts MOSI on the higher channel, 3, and still expects it first: the order goes by
// role, not by channel number. The case names become part of the test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Spine, BubbleChannels,
    ::testing::Values(BubbleCase{"both", Channel(0, 0), Channel(0, 1), {Channel(0, 0), Channel(0, 1)}},
                      BubbleCase{
                          "both_swapped", Channel(0, 3), Channel(0, 1), {Channel(0, 3), Channel(0, 1)}},
                      BubbleCase{"miso_only", UNDEFINED_CHANNEL, Channel(0, 1), {Channel(0, 1)}},
                      BubbleCase{"mosi_only", Channel(0, 0), UNDEFINED_CHANNEL, {Channel(0, 0)}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Analyzer, SecondSetupResultsReplacesTheFirst) {
    auto analyzer = std::make_unique<Vornak>();
    sdkhost::AnalyzerHost host(*analyzer);
    auto* settings = static_cast<VornakSettings*>(host.GetSettings());
    settings->mMosiChannel = Channel(0, 0);
    host.SetupResults();
    AnalyzerResults* first = host.GetResults();
    // Without a committed frame in the first object, the count of 0 below would hold for it as
    // well and prove nothing.
    first->AddFrame(Frame{});
    first->CommitResults();
    host.SetupResults();
    AnalyzerResults* second = host.GetResults();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetNumFrames(), 0u) << "a new, empty results object";
    EXPECT_EQ(sdkhost::Access::Store(*second).BubbleChannels(), std::vector<Channel>{Channel(0, 0)});
}

// The command-line host's view of the same.
using testsupport::CommandResult;
using testsupport::RunVornak;

TEST(PluginCommand, PrintsNameAndMinimumRate) {
    CommandResult r = RunVornak("plugin");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Vornak (1)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("10000"), std::string::npos) << r.output;
}

// A path that cannot be loaded and a library that loads but lacks the exports both end in status
// 2; the second message names the missing entry point and the library.
TEST(PluginCommand, RefusesWhatIsNotAPlugin) {
    CommandResult missing = RunVornak("plugin --plugin /nonexistent/libnothing.so");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("/nonexistent/libnothing.so"), std::string::npos) << missing.output;

    // A loadable library without the entry points: the SDK itself.
    std::string sdk = std::string(VORNAK_BIN_DIR) + "/libanalyzer_sdk.so";
    CommandResult foreign = RunVornak("plugin --plugin " + sdk);
    EXPECT_EQ(foreign.status, 2);
    EXPECT_NE(foreign.output.find("GetAnalyzerName"), std::string::npos) << foreign.output;
    EXPECT_NE(foreign.output.find(sdk), std::string::npos) << foreign.output;
}

TEST(Command, VersionAndHelp) {
    EXPECT_EQ(RunVornak("--version").status, 0);
    CommandResult help = RunVornak("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Exit status"), std::string::npos);
}

} // namespace
