// Loading the plug-in by its path: the built one with its three functions,
// and the refusals that name the file and what is wrong with it (no library
// at all, or a library that is no Vornak plug-in).
#include "host/session/PluginLoader.h"

#include <string>

#include <gtest/gtest.h>

#include "host/io/Errors.h"

namespace {

const std::string kBin = VORNAK_BIN_DIR;

std::string RefusalOf(const std::string& path) {
    try {
        vornak::Plugin plugin(path);
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(e.Kind(), vornak::Failure::BadInput);
        return e.what();
    }
    ADD_FAILURE() << path << " was loaded";
    return "";
}

TEST(Plugin, TheBuiltPlugInMakesAndDestroysItsAnalyzer) {
    const vornak::Plugin plugin(kBin + "/libvornak.so");
    EXPECT_STREQ(plugin.Name(), "Vornak (1)");
    const vornak::Plugin::AnalyzerPtr analyzer = plugin.Create();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_STREQ(analyzer->GetAnalyzerName(), plugin.Name());
}

TEST(Plugin, AFileThatIsNoLibraryIsRefusedByName) {
    const std::string text = VORNAK_SOURCE_DIR "/README.md";
    EXPECT_EQ(RefusalOf(text).rfind("cannot load plug-in " + text + ": ", 0), 0u);
    const std::string missing = kBin + "/no-such-plugin.so";
    EXPECT_EQ(RefusalOf(missing).rfind("cannot load plug-in " + missing + ": ", 0), 0u);
}

// The SDK's own library loads, but exports none of the plug-in's functions.
TEST(Plugin, ALibraryWithoutThePlugInsFunctionsIsNoPlugIn) {
    const std::string sdk = kBin + "/libanalyzer_sdk.so";
    EXPECT_EQ(RefusalOf(sdk), "plug-in " + sdk + " does not export GetAnalyzerName; is it a Vornak plug-in?");
}

TEST(Plugin, TheDefaultIsTheOneBesideTheRunningProgram) {
    EXPECT_EQ(vornak::DefaultPluginPath(), kBin + "/libvornak.so");
}

} // namespace
