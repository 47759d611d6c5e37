// A simulation written as it is made, stretch by stretch, against the same
// simulation made whole first and written at once: the same bytes in every
// format, and a run that goes wrong midway leaves no file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <host/Access.h>
#include <thread>

#include "SimulationFixture.h"
#include "host/capture/CaptureWriter.h"
#include "host/capture/SimulatedCapture.h"
#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"
#include "host/session/SimulationRun.h"
#include "support/Files.h"

namespace simtest {
namespace {

using sdkhost::Capture;

constexpr std::time_t kMade = 1700000000; // the session members' time, the same in both
const char* const kFormats[] = {"vcd", "sr", "bin"};

struct Plan {
    const char* what;
    U64 samples;
    U32 rate;
    U32 deviceRate; // 0: the rate
    U64 stretch;    // samples a stretch and a session chunk hold
    void (*settings)(VornakSettings&);
};

void Defaults(VornakSettings&) {}

const Plan kPlans[] = {
    {"many chunks, the last one part-filled", 100003, kRate, 0, 4096, Defaults},
    {"a slower device, a rate no VCD unit matches", 60000, 3000000, 999983, 1000, Defaults},
    {"a faster device", 50000, 24000000, 72000000, 777, Defaults},
    {"lines with gaps between their channels, 16-bit words, one chunk", 20000, 1000000, 0, 20000,
     [](VornakSettings& s) {
         s.mMosiChannel = UNDEFINED_CHANNEL;
         s.mMisoChannel = sdkhost::CaptureChannel(3);
         s.mClockChannel = sdkhost::CaptureChannel(0);
         s.mEnableChannel = sdkhost::CaptureChannel(5);
         s.mBitsPerWord = 16;
     }},
    {"mode 3, LSB first, no enable, a stretch a sample", 3000, kRate, 0, 1,
     [](VornakSettings& s) {
         s.mClockIdleState = BIT_HIGH;
         s.mBitOrder = AnalyzerEnums::LsbFirst;
         s.mEnableChannel = UNDEFINED_CHANNEL;
     }},
    {"one sample", 1, kRate, 0, 1, Defaults},
};

U32 DeviceRate(const Plan& plan) { return plan.deviceRate != 0 ? plan.deviceRate : plan.rate; }

void Configure(SimulatedBus& bus, const Plan& plan) {
    plan.settings(bus.Settings());
    bus.AnnounceLines();
}

// The reference: one request past the end, every transition kept, cut into
// a whole capture.
Capture WholeSimulation(const Plan& plan) {
    SimulatedBus bus;
    Configure(bus, plan);
    bus.mHost->SetSimulationSampleRate(plan.rate);
    const U32 device = DeviceRate(plan);
    SimulationChannelDescriptor* lines = nullptr;
    const U32 count = bus.mHost->GenerateSimulationData(
        vornak::DeviceSampleFor(plan.samples, plan.rate, device) + device / 100, device, &lines);
    return vornak::SimulatedCapture(lines, count, sdkhost::Access::Channels(*bus.mHost->GetSettings()),
                                    plan.samples, plan.rate);
}

vornak::CaptureWriteOptions Options(const char* format, U64 stretch, U64 chunk) {
    vornak::CaptureWriteOptions options;
    options.format = format;
    options.stretchSamples = stretch;
    options.chunkSamples = chunk;
    options.made = kMade;
    return options;
}

vornak::SimulationPlan SimulationOf(const Plan& plan) {
    vornak::SimulationPlan simulation;
    simulation.samples = plan.samples;
    simulation.sampleRate = plan.rate;
    simulation.deviceRate = plan.deviceRate;
    return simulation;
}

TEST(StreamedSimulation, WritesTheBytesTheWholeCaptureWritersWrite) {
    for (const Plan& plan : kPlans) {
        SCOPED_TRACE(plan.what);
        const Capture whole = WholeSimulation(plan);
        for (const char* format : kFormats) {
            SCOPED_TRACE(format);
            ScratchDir dir;
            // A session's chunks are part of the file: both take the same.
            vornak::WholeCapture once(whole);
            vornak::WriteCaptureFile(once, dir.File("whole"), Options(format, plan.samples, plan.stretch));

            SimulatedBus bus;
            Configure(bus, plan);
            vornak::SimulationSource streamed(*bus.mHost, SimulationOf(plan));
            vornak::WriteCaptureFile(streamed, dir.File("streamed"),
                                     Options(format, plan.stretch, plan.stretch));

            const std::string expected = testsupport::ReadFile(dir.File("whole"));
            EXPECT_FALSE(expected.empty());
            EXPECT_TRUE(testsupport::ReadFile(dir.File("streamed")) == expected)
                << "the streamed file differs";
        }
    }
}

// A session that cannot be written at an offset (a pipe, standard output)
// is made in memory: the same archive.
TEST(StreamedSimulation, ASessionIntoAPipeIsTheSameArchive) {
    const Plan& plan = kPlans[0];
    ScratchDir dir;
    {
        SimulatedBus bus;
        Configure(bus, plan);
        vornak::SimulationSource source(*bus.mHost, SimulationOf(plan));
        vornak::WriteCaptureFile(source, dir.File("file.sr"), Options("sr", plan.stretch, plan.stretch));
    }
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = testsupport::ReadFile(fifo); });
    SimulatedBus bus;
    Configure(bus, plan);
    vornak::SimulationSource source(*bus.mHost, SimulationOf(plan));
    vornak::WriteCaptureFile(source, fifo, Options("sr", plan.stretch, plan.stretch));
    reader.join();
    EXPECT_TRUE(piped == testsupport::ReadFile(dir.File("file.sr"))) << "the piped session differs";
}

// An analyzer whose simulation goes wrong in one way: one line that changes
// every third sample as far as it is asked.
enum class Fault { None, NoLines, ChannelEight, StopsShort, AddsALine };

constexpr U64 kShortEnd = 300000;
constexpr U64 kAskedFor = 1000000;

class FaultyAnalyzer : public Analyzer2 {
  public:
    explicit FaultyAnalyzer(Fault fault) : mFault(fault) {
        if (fault != Fault::NoLines)
            mLine = mLines.Add(sdkhost::CaptureChannel(fault == Fault::ChannelEight ? 8 : 0), kRate, BIT_LOW);
    }
    void WorkerThread() override {}
    U32 GenerateSimulationData(U64 newest, U32, SimulationChannelDescriptor** channels) override {
        if (mFault == Fault::AddsALine && ++mRequests == 5)
            mLines.Add(sdkhost::CaptureChannel(1), kRate, BIT_LOW);
        const U64 end = mFault == Fault::StopsShort ? std::min(newest, kShortEnd) : newest;
        while (mLine != nullptr && mLine->GetCurrentSampleNumber() < end) {
            mLine->Advance(3);
            mLine->Transition();
        }
        *channels = mLines.GetArray();
        return mLines.GetCount();
    }
    U32 GetMinimumSampleRateHz() override { return 1; }
    const char* GetAnalyzerName() const override { return "faulty"; }
    bool NeedsRerun() override { return false; }

  private:
    Fault mFault;
    SimulationChannelDescriptorGroup mLines;
    SimulationChannelDescriptor* mLine = nullptr;
    int mRequests = 0;
};

// Refused before the file is made, or found midway (a stop known only at
// the end, Ctrl-C) after much of it is written: the old file stays and no
// staging file is left.
TEST(StreamedSimulation, ARunThatGoesWrongLeavesTheOldFile) {
    struct Case {
        Fault fault;
        bool ctrlC;
        int status;
        const char* message;
        bool writtenFirst;
    };
    const Case cases[] = {
        {Fault::NoLines, false, vornak::kExitBadInput, "the plug-in simulated no lines", false},
        {Fault::ChannelEight, false, vornak::kExitBadInput, "use channel indices 0 to 7", false},
        {Fault::StopsShort, false, vornak::kExitBadInput,
         "stops at sample 300000, short of the 1000000 samples", true},
        {Fault::AddsALine, false, vornak::kExitBadInput, "changed its lines", true},
        {Fault::None, true, vornak::kExitInterrupted, "interrupted", true},
    };
    for (const Case& c : cases) {
        for (const char* format : kFormats) {
            SCOPED_TRACE(std::string(c.message) + ", " + format);
            ScratchDir dir;
            const std::string path = dir.File(std::string("sim.") + format);
            testsupport::WriteFile(path, "old");
            FaultyAnalyzer analyzer(c.fault);
            sdkhost::AnalyzerHost host(analyzer);
            vornak::SimulationPlan plan;
            plan.samples = kAskedFor;
            plan.sampleRate = kRate;
            int requests = 0;
            if (c.ctrlC) plan.interrupted = [&requests] { return ++requests > 6; };
            vornak::SimulationSource source(host, plan);
            vornak::CaptureWriteOptions options = Options(format, 1000, 1000);
            // Asked between blocks: whether the staging file was there.
            bool staged = false;
            options.interrupted = [&dir, &staged] {
                staged = staged || dir.Names().size() > 1;
                return false;
            };
            try {
                vornak::WriteCaptureFile(source, path, options);
                ADD_FAILURE() << "written";
            } catch (const vornak::CommandError& e) {
                EXPECT_EQ(vornak::ExitStatusOf(e), c.status);
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_EQ(staged, c.writtenFirst);
            EXPECT_EQ(testsupport::ReadFile(path), "old");
            EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string("sim.") + format});
        }
    }
}

} // namespace
} // namespace simtest
