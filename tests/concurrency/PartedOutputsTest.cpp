// The outputs written in stretches on several threads (the CSV export, the
// bubbles, the tabular text, the transcript, and the RF conversation's
// transactions, RF frames, pcapng and trace) are, byte for byte, what one
// walk writes: over traffic with every fault in it and the named TRF7970A
// sessions, with both data lines or one, cut at every packet or every few,
// with some packets only, with the IRQ line's edges; following a worker
// while the capture is still handed over, with the frames they all passed
// freed; and cut short by Ctrl-C, on a whole line that one walk writes too.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <host/Access.h>

#include "TrafficFixture.h"
#include "host/io/OutputFile.h"
#include "host/session/ConversationWriter.h"
#include "host/session/DecodeOutputs.h"
#include "host/session/Findings.h"
#include "host/session/PartedWalk.h"
#include "host/session/PluginContract.h"
#include "sessions/Draw.h"
#include "sessions/Sessions.h"
#include "support/Files.h"
#include "support/SoakShapes.h"
#include "support/StopAtLook.h"
#include "support/TrfTraffic.h"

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

// The RF conversation's outputs, which one walk writes at once.
const char* const kConversation[] = {"transactions", "RF frames", "pcapng", "RF trace"};

// An analyzer over the lines of a drawing (SPI mode 0, or 1), set through its
// dialog as decode sets it, so that the host finds the lines it announces.
struct Decoder {
    Decoder(const std::shared_ptr<sdkhost::Capture>& capture, bool miso, U32 cpha = 0, bool enable = true) {
        testsupport::SpiMode mode;
        mode.cpha = cpha;
        underTest.UseSpi(mode);
        if (!miso) underTest.Settings().mMisoChannel = UNDEFINED_CHANNEL;
        if (!enable) underTest.Settings().mEnableChannel = UNDEFINED_CHANNEL;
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
    // The conversation's outputs, written at once (`threads` 1: by one walk).
    struct Talk {
        bool finished = false;
        U64 walked = 0;
        std::vector<std::string> texts; // as kConversation names them
    };
    Talk WriteTalk(sdkhost::AnalyzerHost& host, const std::optional<vornak::PacketRange>& packets,
                   const vornak::ConversationInputs& inputs, unsigned threads, U64 stretchFrames,
                   const vornak::StopToken& stop = vornak::NeverStop(),
                   const diag::BusLines* busLines = nullptr) {
        std::vector<std::string> files;
        std::vector<std::unique_ptr<vornak::OutputFile>> outs;
        for (std::size_t i = 0; i < std::size(kConversation); ++i) {
            files.push_back(Path("talk" + std::to_string(++mFiles)));
            outs.push_back(std::make_unique<vornak::OutputFile>(files.back()));
        }
        const vornak::ConversationOutputs outputs{outs[0].get(), outs[1].get(), outs[3].get(), outs[2].get()};
        vornak::ConversationOptions options;
        options.inputs = inputs;
        options.source = "a drawing";
        options.busLines = busLines;
        Talk talk;
        talk.finished = vornak::WriteConversation(host, outputs, options, packets, {threads, stretchFrames},
                                                  stop, talk.walked);
        for (std::size_t i = 0; i < outs.size(); ++i) {
            outs[i]->Commit();
            talk.texts.push_back(testsupport::ReadFile(files[i]));
        }
        return talk;
    }
    // The conversation in stretches of every size, of all packets and some,
    // against one walk's; how many frame lines it had.
    std::size_t ExpectTalkAsOneWalk(sdkhost::AnalyzerHost& host,
                                    const vornak::ConversationInputs& inputs = {}) {
        const U64 frames = host.GetResults()->GetNumFrames();
        std::size_t rfLines = 0;
        for (const std::optional<vornak::PacketRange>& packets :
             {std::optional<vornak::PacketRange>(), std::optional<vornak::PacketRange>({3, 40}),
              std::optional<vornak::PacketRange>({1, 1})}) {
            SCOPED_TRACE(packets ? "some packets" : "all packets");
            const Talk one = WriteTalk(host, packets, inputs, 1, 0);
            EXPECT_TRUE(one.finished);
            EXPECT_EQ(one.walked, frames);
            if (!packets)
                rfLines +=
                    static_cast<std::size_t>(std::count(one.texts[1].begin(), one.texts[1].end(), '\n'));
            for (const U64 stretch : {U64{1}, U64{7}, U64{100}}) {
                const Talk parted = WriteTalk(host, packets, inputs, 3, stretch);
                EXPECT_TRUE(parted.finished);
                EXPECT_EQ(parted.walked, frames);
                for (std::size_t i = 0; i < std::size(kConversation); ++i)
                    EXPECT_TRUE(parted.texts[i] == one.texts[i])
                        << "the " << kConversation[i] << " in stretches of " << stretch << " frames differ";
            }
        }
        return rfLines;
    }
    std::atomic<int> mFiles{0}; // followers write at once
};

// A reader's exchanges in two protocols, the chip raising its IRQ line
// before each status read.
testsupport::TrfTraffic IrqTraffic() {
    using namespace testsupport::modes;
    testsupport::TrfTraffic t;
    for (const U8 mode : {kIso14443aNoRxCrc, kIso15693High}) {
        t.Init(mode);
        for (U8 i = 0; i < 12; ++i) {
            t.Transmit({0x26, i}, mode == kIso15693High).IrqPulse(10).Irq(0x80).Command(0x0F);
            t.IrqPulse(300 + 40u * i).Irq(0x40).Read(0x1C, {0x02}).Read(0x1F, {0x44, i}).Command(0x0F);
        }
    }
    return t;
}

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

// The conversation's transactions, RF frames, pcapng and trace: over the
// drawings with every fault, every named TRF7970A session (the chip model's
// state carried across every cut), and exchanges timed by the IRQ line.
TEST_F(PartedOutputs, TheConversationInStretchesIsWhatOneWalkWrites) {
    for (const soak::Sketch& shape : soak::Sketches())
        for (const bool miso : {true, false}) {
            SCOPED_TRACE(std::string(shape.name) + (miso ? "" : ", MOSI alone"));
            Decoder decoder(Drawn(shape), miso);
            testsupport::RunWorkerToEnd(decoder.Host());
            ExpectTalkAsOneWalk(decoder.Host());
        }
    std::size_t rfLines = 0;
    for (const sessions::Session& session : sessions::AllSessions()) {
        SCOPED_TRACE(session.name);
        // The one decode option sessions name: a capture without chip select.
        const bool enable = std::string(session.decode) != "--enable none";
        Decoder decoder(std::make_shared<sdkhost::Capture>(sessions::Draw(sessions::Build(session))), true, 1,
                        enable);
        testsupport::RunWorkerToEnd(decoder.Host());
        rfLines += ExpectTalkAsOneWalk(decoder.Host());
    }
    EXPECT_GT(rfLines, 100u) << "the sessions hardly made RF frames";
    SCOPED_TRACE("the IRQ line");
    const testsupport::TrfTraffic traffic = IrqTraffic();
    Decoder decoder(traffic.Build(), true, 1);
    testsupport::RunWorkerToEnd(decoder.Host());
    vornak::ConversationInputs inputs;
    inputs.irqEdges = traffic.IrqEdges();
    EXPECT_GE(ExpectTalkAsOneWalk(decoder.Host(), inputs), 48u);
    SCOPED_TRACE("ISO Control assumed before the capture shows it");
    inputs.seed.isoControl = testsupport::modes::kIso14443b;
    ExpectTalkAsOneWalk(decoder.Host(), inputs);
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

// The same for the conversation's outputs, cut short at once (the pcapng is
// no text: only the start of one walk's).
TEST_F(PartedOutputs, CtrlCEndsTheConversationOnWholeLinesOneWalkWrites) {
    const testsupport::TrfTraffic traffic = IrqTraffic();
    Decoder decoder(traffic.Build(), true, 1);
    testsupport::RunWorkerToEnd(decoder.Host());
    const Talk one = WriteTalk(decoder.Host(), std::nullopt, {}, 1, 0);
    ASSERT_TRUE(one.finished);
    for (const unsigned long long look : {1ull, 2ull, 40ull, 120ull}) {
        SCOPED_TRACE("Ctrl-C at look " + std::to_string(look));
        const testsupport::StopAtLook stop(look);
        const Talk cut = WriteTalk(decoder.Host(), std::nullopt, {}, 3, 5, stop);
        EXPECT_FALSE(cut.finished);
        EXPECT_LT(cut.texts[0].size(), one.texts[0].size());
        for (std::size_t i = 0; i < std::size(kConversation); ++i) {
            SCOPED_TRACE(kConversation[i]);
            if (i != 2 && !cut.texts[i].empty()) {
                EXPECT_EQ(cut.texts[i].back(), '\n') << "a line cut short";
            }
            EXPECT_EQ(one.texts[i].compare(0, cut.texts[i].size(), cut.texts[i]), 0)
                << "not the start of what one walk writes";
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
        const Talk talkReference = WriteTalk(quiet.Host(), std::nullopt, {}, 1, 0);

        const auto live = FedCopyOf(*whole);
        Decoder busy(live, miso);
        // The trace's verdict checks the start of the lines, which the
        // worker frees: recorded as they are handed over.
        const vornak::BusRecording busLines(busy.Host(), *live);
        busy.Host().SetupResults();
        sdkhost::ResultsStore& store = sdkhost::Access::Store(*busy.Host().GetResults());
        store.MarkPackets(vornak::contract::kFramePacketFirst, vornak::contract::kFramePacketLast);
        store.FreeFramesBehindFollowers(true);
        for (std::size_t i = 0; i <= std::size(kOutputs); ++i)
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
        Talk talk;
        followers.emplace_back([&] {
            busy.Host().FollowWorker(true);
            talk = WriteTalk(busy.Host(), std::nullopt, {}, 3, 16, vornak::NeverStop(), &busLines.Lines());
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
        EXPECT_TRUE(talk.finished);
        EXPECT_EQ(talk.walked, frames);
        for (std::size_t i = 0; i < std::size(kConversation); ++i)
            EXPECT_TRUE(talk.texts[i] == talkReference.texts[i])
                << "the followed " << kConversation[i] << " differ";
        EXPECT_GT(store.FirstKeptFrame(), 0u) << "nothing was freed behind the followers";
    }
}

} // namespace
} // namespace concurrencytest
