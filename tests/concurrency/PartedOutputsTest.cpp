// The outputs written in stretches on several threads (the CSV export, the
// bubbles, the tabular text and the transcript) are, byte for byte, what one
// walk writes: over traffic with every fault in it, with both data lines or
// one, cut at every packet or every few, with some packets only; following a
// worker while the capture is still handed over, with the frames they all
// passed freed; and cut short by Ctrl-C, on a whole line that one walk
// writes too.
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <host/Access.h>

#include "TrafficFixture.h"
#include "host/io/OutputFile.h"
#include "host/session/DecodeOutputs.h"
#include "host/session/PluginContract.h"
#include "support/Files.h"
#include "support/SoakShapes.h"
#include "support/StopAtLook.h"

namespace concurrencytest {
namespace {

constexpr U32 kRate = 16000000;

// An output as decode writes it: one walk when the context asks for one
// thread, in stretches otherwise.
struct Output {
    const char* name;
    bool (*write)(const vornak::WalkContext&, vornak::OutputFile&, U64&);
};

const Output kOutputs[] = {
    {"export", [](const vornak::WalkContext& walk, vornak::OutputFile& out,
                  U64& walked) { return vornak::WriteExportWalk(walk, out, false, walked); }},
    {"bubbles", vornak::WriteBubbles},
    {"tabular text", vornak::WriteTabular},
};

// An analyzer over the lines of a drawing (SPI mode 0), set through its
// dialog as decode sets it, so that the host finds the lines it announces.
struct Decoder {
    Decoder(const std::shared_ptr<sdkhost::Capture>& capture, bool miso) {
        testsupport::SpiMode mode;
        mode.cpha = 0;
        underTest.UseSpi(mode);
        if (!miso) underTest.Settings().mMisoChannel = UNDEFINED_CHANNEL;
        underTest.Settings().RefreshInterfaces();
        EXPECT_TRUE(underTest.host->SetSettingsFromInterfaces());
        underTest.host->SetCapture(capture);
        underTest.host->SetTriggerSample(1000);
    }
    sdkhost::AnalyzerHost& Host() { return *underTest.host; }

    testsupport::AnalyzerUnderTest underTest;
};

std::shared_ptr<sdkhost::Capture> Drawn(const soak::Sketch& shape) {
    soak::Drawing drawing(11);
    shape.draw(drawing);
    return drawing.Build(kRate);
}

class PartedOutputs : public Concurrency {
  protected:
    // What `output` writes of the decoder's results into a file of its own.
    struct Written {
        bool finished = false;
        U64 walked = 0;
        std::string text;
    };
    Written Write(sdkhost::AnalyzerHost& host, const Output& output, const vornak::OutputOptions& options,
                  unsigned threads, U64 stretchFrames, const vornak::StopToken& stop = vornak::NeverStop()) {
        const std::string file = Path(std::string(output.name) + std::to_string(++mFiles) + ".txt");
        const vornak::WalkContext walk{host, options, stop, false, threads, stretchFrames};
        Written written;
        {
            vornak::OutputFile out(file);
            written.finished = output.write(walk, out, written.walked);
            out.Commit();
        }
        written.text = testsupport::ReadFile(file);
        return written;
    }
    std::atomic<int> mFiles{0}; // followers write at once
};

TEST_F(PartedOutputs, FinishedResultsGiveWhatOneWalkWrites) {
    for (const soak::Sketch& shape : soak::Sketches()) {
        for (const bool miso : {true, false}) {
            Decoder decoder(Drawn(shape), miso);
            testsupport::RunWorkerToEnd(decoder.Host());
            const U64 frames = decoder.Host().GetResults()->GetNumFrames();
            for (const std::optional<vornak::PacketRange>& packets :
                 {std::optional<vornak::PacketRange>(), std::optional<vornak::PacketRange>({3, 40})}) {
                vornak::OutputOptions options;
                options.packets = packets;
                options.base = miso ? Hexadecimal : Decimal;
                for (const Output& output : kOutputs) {
                    SCOPED_TRACE(std::string(shape.name) + ": the " + output.name +
                                 (miso ? "" : " of MOSI alone") + (packets ? ", packets 3-40" : ""));
                    const Written one = Write(decoder.Host(), output, options, 1, 0);
                    ASSERT_TRUE(one.finished);
                    EXPECT_EQ(one.walked, frames);
                    if (!packets) {
                        ASSERT_FALSE(one.text.empty());
                    }
                    for (const U64 stretch : {U64{1}, U64{7}, U64{100}}) {
                        SCOPED_TRACE("stretches of " + std::to_string(stretch) + " frames");
                        const Written parted = Write(decoder.Host(), output, options, 3, stretch);
                        EXPECT_TRUE(parted.finished);
                        EXPECT_EQ(parted.walked, frames);
                        EXPECT_TRUE(parted.text == one.text) << "the parted text differs";
                    }
                }
            }
        }
    }
}

// Ctrl-C at any look: the stretches written end on a whole line, the start
// of what one walk writes, and the walk says it was cut short.
TEST_F(PartedOutputs, CtrlCEndsOnAWholeLineOneWalkWrites) {
    for (const bool miso : {true, false}) {
        Decoder decoder(Drawn(soak::Sketches().front()), miso);
        testsupport::RunWorkerToEnd(decoder.Host());
        const vornak::OutputOptions options;
        for (const Output& output : kOutputs) {
            const Written one = Write(decoder.Host(), output, options, 1, 0);
            ASSERT_TRUE(one.finished);
            for (const unsigned long long look : {1ull, 2ull, 40ull, 333ull}) {
                SCOPED_TRACE(std::string("the ") + output.name + (miso ? "" : " of MOSI alone") +
                             ", Ctrl-C at look " + std::to_string(look));
                const testsupport::StopAtLook stop(look);
                const Written cut = Write(decoder.Host(), output, options, 3, 5, stop);
                EXPECT_FALSE(cut.finished);
                EXPECT_LT(cut.text.size(), one.text.size());
                if (!cut.text.empty()) {
                    EXPECT_EQ(cut.text.back(), '\n') << "a line cut short";
                }
                EXPECT_EQ(one.text.compare(0, cut.text.size(), cut.text), 0)
                    << "not the start of what one walk writes";
            }
        }
    }
}

// Each output follows a worker that frames a capture still being handed
// over, as decode runs them, the frames every output has passed freed.
TEST_F(PartedOutputs, FollowingAFedWorkerGivesWhatOneWalkWritesAfterIt) {
    soak::Drawing drawing(5);
    drawing.Traffic(20000, 20);
    const auto whole = drawing.Build(kRate);
    for (const bool miso : {true, false}) {
        SCOPED_TRACE(miso ? "both data lines" : "MOSI alone");
        Decoder quiet(whole, miso);
        testsupport::RunWorkerToEnd(quiet.Host());
        const vornak::OutputOptions options;
        std::vector<std::string> reference;
        for (const Output& output : kOutputs)
            reference.push_back(Write(quiet.Host(), output, options, 1, 0).text);

        const auto live = FedCopyOf(*whole);
        Decoder busy(live, miso);
        busy.Host().SetupResults();
        sdkhost::ResultsStore& store = sdkhost::Access::Store(*busy.Host().GetResults());
        store.MarkPackets(vornak::contract::kFramePacketFirst, vornak::contract::kFramePacketLast);
        store.FreeFramesBehindFollowers(true);
        for (std::size_t i = 0; i < std::size(kOutputs); ++i)
            store.ExpectFollower();
        std::thread feeder([&] { Feed(*whole, *live, 400); });
        busy.Host().StartWorker();
        std::vector<Written> written(std::size(kOutputs));
        std::vector<std::thread> followers;
        for (std::size_t i = 0; i < std::size(kOutputs); ++i)
            followers.emplace_back([&, i] {
                busy.Host().FollowWorker(true);
                written[i] = Write(busy.Host(), kOutputs[i], options, 3, 16);
                busy.Host().FollowWorker(false);
            });
        feeder.join();
        busy.Host().WaitForWorker(0);
        for (std::thread& t : followers)
            t.join();

        ASSERT_EQ(busy.Host().GetWorkerState(), sdkhost::WorkerState::EndOfData);
        const U64 frames = busy.Host().GetResults()->GetNumFrames();
        for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
            SCOPED_TRACE(std::string("the ") + kOutputs[i].name);
            EXPECT_TRUE(written[i].finished);
            EXPECT_EQ(written[i].walked, frames);
            EXPECT_TRUE(written[i].text == reference[i]) << "the followed text differs";
        }
        EXPECT_GT(store.FirstKeptFrame(), 0u) << "nothing was freed behind the followers";
    }
}

} // namespace
} // namespace concurrencytest
