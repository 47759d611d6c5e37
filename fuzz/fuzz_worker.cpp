// The worker on any channel data under any settings the dialog accepts,
// driven to the end of the capture, then every text the host can ask for.
//
// Input: three bytes of settings and layout, then one byte per line change.
//   byte 0: bits per word less one (mod 64)
//   byte 1: bit 0 LSB first, 1 CPOL, 2 CPHA, 3 enable active high,
//           4 no MOSI, 5 no MISO, 6 no enable, 7 trigger in the middle
//   byte 2: bits 0-3 the lines' first levels, 4-5 the idle tail,
//           6-7 the display base
//   then:   bits 0-1 which line (MOSI, MISO, CLOCK, ENABLE) changes, bits
//           2-7 how many samples after the previous change (0: the same one,
//           63: a quiet stretch of 2^22 samples)
//
// What must hold: the worker ends at the end of the data; its frames, their
// packets and its clock markers are the ones a plain reference framing finds
// (and are well formed, in order and inside the capture); the export ends on
// a whole line (also when cancelled); the tabular and bubble texts have their
// shapes; a bubble asked for out of order reads the same as in the walk
// from the first frame; the same capture handed over in pieces while it is
// framed, by one worker or in parts on several, gives the same results; and
// outputs that follow such a run, while the frames they have passed are
// freed, write every transaction of the finished results.
#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include <host/AnalyzerHost.h>

#include "framing/FrameFlags.h"
#include "plugin/Vornak.h"
#include "results/TranscriptWriter.h"
#include "support/FuzzSupport.h"
#include "support/ReferenceWorker.h"
#include "trf7970a/Transactions.h"

namespace {

constexpr U32 kMosi = 0, kMiso = 1, kClock = 2, kEnable = 3;
constexpr U64 kTails[4] = {0, 1, 5, 40};
constexpr DisplayBase kBases[4] = {Hexadecimal, Decimal, Binary, ASCII};
constexpr std::size_t kHeader = 3;
constexpr std::size_t kOutOfOrderRequests = 64;
constexpr U64 kQuietCode = 63;
constexpr U64 kQuietStretch = U64{1} << 22;
// A capture is handed over in at most about this many pieces.
constexpr U64 kMostPieces = 4096;

std::shared_ptr<sdkhost::Capture> CaptureOf(const std::uint8_t* data, std::size_t size) {
    static const char* const kNames[4] = {"MOSI", "MISO", "CLOCK", "ENABLE"};
    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "fuzz";
    capture->source = "fuzz";
    capture->sampleRate = 1000000;
    capture->lines.resize(4);
    for (U32 i = 0; i < 4; ++i) {
        capture->lines[i].name = kNames[i];
        capture->lines[i].initial = (data[2] >> i) & 1 ? BIT_HIGH : BIT_LOW;
    }
    U64 now = 0;
    for (std::size_t k = kHeader; k < size; ++k) {
        sdkhost::CaptureLine& line = capture->lines[data[k] & 3];
        const U64 delta = data[k] >> 2;
        now += delta == kQuietCode ? kQuietStretch : delta;
        if (now == 0)
            line.initial = Invert(line.initial);
        else if (!line.transitions.empty() && line.transitions.back() == now)
            line.transitions.pop_back(); // two changes at one sample cancel
        else
            line.transitions.push_back(now);
    }
    capture->sampleCount = now + 1 + kTails[(data[2] >> 4) & 3];
    capture->triggerSample = (data[1] & 0x80) != 0 ? capture->sampleCount / 2 : 0;
    return capture;
}

// The dialog as a user would fill it in; false when it refuses.
bool Choose(VornakSettings& settings, const std::uint8_t* data) {
    const unsigned flags = data[1];
    auto line = [flags](U32 index, unsigned absentBit) {
        return (flags & absentBit) != 0 ? UNDEFINED_CHANNEL : sdkhost::CaptureChannel(index);
    };
    settings.mMosiChannelInterface->SetChannel(line(kMosi, 0x10));
    settings.mMisoChannelInterface->SetChannel(line(kMiso, 0x20));
    settings.mClockChannelInterface->SetChannel(sdkhost::CaptureChannel(kClock));
    settings.mEnableChannelInterface->SetChannel(line(kEnable, 0x40));
    settings.mBitsPerWordInterface->SetNumber(1 + data[0] % 64);
    settings.mBitOrderInterface->SetNumber(flags & 1);
    settings.mClockIdleStateInterface->SetNumber((flags >> 1) & 1);
    settings.mSampleEdgeInterface->SetNumber((flags >> 2) & 1);
    settings.mEnableActiveLevelInterface->SetNumber((flags >> 3) & 1);
    return settings.SetSettingsFromInterfaces();
}

void CheckFrames(const AnalyzerResults& results, const VornakSettings& settings,
                 const sdkhost::Capture& capture) {
    const U64 count = results.GetNumFrames();
    const bool enable = settings.mEnableChannel != UNDEFINED_CHANNEL;
    U64 words = 0;
    for (U64 i = 0; i < count; ++i) {
        const Frame frame = results.GetFrame(i);
        const U8 flags = frame.mFlags;
        FUZZ_REQUIRE(flags == 0 || flags == 2 || flags == 4 || flags == 6 || flags == 0x81);
        FUZZ_REQUIRE(frame.mStartingSampleInclusive <= frame.mEndingSampleInclusive);
        FUZZ_REQUIRE(frame.mEndingSampleInclusive < capture.sampleCount);
        if (i > 0)
            FUZZ_REQUIRE(frame.mStartingSampleInclusive > results.GetFrame(i - 1).mEndingSampleInclusive);
        if (!enable) {
            FUZZ_REQUIRE(flags == (i == 0 ? FRAME_FLAG_PACKET_FIRST : 0));
        }
        if (flags == 0x81) continue;
        ++words;
        const U32 bits = settings.mBitsPerWord;
        if (bits < 64) FUZZ_REQUIRE((frame.mData1 >> bits) == 0 && (frame.mData2 >> bits) == 0);
        if (settings.mMosiChannel == UNDEFINED_CHANNEL) FUZZ_REQUIRE(frame.mData1 == 0);
        if (settings.mMisoChannel == UNDEFINED_CHANNEL) FUZZ_REQUIRE(frame.mData2 == 0);
    }
    const AnalyzerResults::MarkerType clockMarker =
        (settings.mClockIdleState == BIT_LOW) == (settings.mSampleEdge == AnalyzerEnums::LeadingEdge)
            ? AnalyzerResults::UpArrow
            : AnalyzerResults::DownArrow;
    const sdkhost::ResultsStore& store = sdkhost::Access::Store(results);
    U64 clockMarkers = 0;
    for (U64 m = 0; m < store.MarkerCount(settings.mClockChannel); ++m)
        if (store.GetMarker(settings.mClockChannel, m).type == clockMarker) ++clockMarkers;
    FUZZ_REQUIRE(clockMarkers == words * settings.mBitsPerWord);
}

// The same capture and settings through the reference framing.
void CheckAgainstReference(AnalyzerResults& results, const VornakSettings& settings,
                           const sdkhost::Capture& capture) {
    auto lineOf = [](const Channel& channel) {
        return channel == UNDEFINED_CHANNEL ? -1 : static_cast<int>(channel.mChannelIndex);
    };
    fuzzsupport::ReferenceSettings reference;
    reference.mosi = lineOf(settings.mMosiChannel);
    reference.miso = lineOf(settings.mMisoChannel);
    reference.clock = lineOf(settings.mClockChannel);
    reference.enable = lineOf(settings.mEnableChannel);
    reference.bits = settings.mBitsPerWord;
    reference.lsbFirst = settings.mBitOrder == AnalyzerEnums::LsbFirst;
    reference.cpol = settings.mClockIdleState;
    reference.leadingEdge = settings.mSampleEdge == AnalyzerEnums::LeadingEdge;
    reference.enableActive = settings.mEnableActiveLevel;
    const fuzzsupport::ReferenceRun expected = fuzzsupport::RunReferenceWorker(capture, reference);

    FUZZ_REQUIRE(results.GetNumFrames() == expected.frames.size());
    for (U64 i = 0; i < expected.frames.size(); ++i) {
        const Frame f = results.GetFrame(i);
        const fuzzsupport::ReferenceFrame found{f.mStartingSampleInclusive,
                                                f.mEndingSampleInclusive,
                                                f.mData1,
                                                f.mData2,
                                                f.mFlags,
                                                results.GetPacketContainingFrameSequential(i)};
        FUZZ_REQUIRE(found == expected.frames[i]);
    }
    const sdkhost::ResultsStore& store = sdkhost::Access::Store(results);
    std::vector<U64> markers;
    for (U64 m = 0; m < store.MarkerCount(settings.mClockChannel); ++m) {
        const sdkhost::MarkerRecord marker = store.GetMarker(settings.mClockChannel, m);
        if (marker.type != AnalyzerResults::ErrorSquare) markers.push_back(marker.sample);
    }
    FUZZ_REQUIRE(markers == expected.clockMarkers);
}

// A whole export, then one cancelled after `calls` progress reports.
void CheckExports(sdkhost::AnalyzerHost& host, const VornakSettings& settings, DisplayBase base,
                  unsigned calls) {
    static fuzzsupport::MemoryFile file;
    FUZZ_REQUIRE(host.Export(file.Path(), base, 0, [](U64, U64) { return false; }));
    const std::string whole = file.Contents();
    FUZZ_REQUIRE(whole.empty() || whole.back() == '\n');
    const bool csv = settings.mMosiChannel == UNDEFINED_CHANNEL || settings.mMisoChannel == UNDEFINED_CHANNEL;
    if (csv) {
        const U64 rows = static_cast<U64>(std::count(whole.begin(), whole.end(), '\n')) - 1;
        U64 words = 0;
        for (U64 i = 0; i < host.GetResults()->GetNumFrames(); ++i)
            words += host.GetResults()->GetFrame(i).mFlags != 0x81;
        FUZZ_REQUIRE(rows == words); // after the header line
    }
    unsigned seen = 0;
    host.Export(file.Path(), base, 0, [&seen, calls](U64, U64) { return ++seen > calls; });
    const std::string cut = file.Contents();
    FUZZ_REQUIRE(cut.empty() || cut.back() == '\n');
    FUZZ_REQUIRE(whole.compare(0, cut.size(), cut) == 0);
}

void CheckTexts(sdkhost::AnalyzerHost& host, const VornakSettings& settings, DisplayBase base,
                const std::uint8_t* data, std::size_t size) {
    AnalyzerResults& results = *host.GetResults();
    const U64 count = results.GetNumFrames();
    std::vector<Channel> lines;
    for (const Channel& c : {settings.mMosiChannel, settings.mMisoChannel})
        if (c != UNDEFINED_CHANNEL) lines.push_back(c);
    std::map<std::pair<U64, std::size_t>, std::vector<std::string>> walked;
    for (U64 i = 0; i < count; ++i) {
        const std::vector<std::string> tabular = host.FrameTabular(i, base);
        FUZZ_REQUIRE(tabular.size() == 1 &&
                     tabular[0].compare(0, 4, "MOSI") * tabular[0].compare(0, 4, "MISO") == 0);
        const bool error = results.GetFrame(i).mFlags == 0x81;
        for (std::size_t c = 0; c < lines.size(); ++c) {
            std::vector<std::string> bubble = host.Bubble(i, lines[c], base);
            FUZZ_REQUIRE(bubble.size() == (error ? 3u : 2u));
            walked[{i, c}] = std::move(bubble);
        }
    }
    FUZZ_REQUIRE(host.PacketTabular(0, base) == std::vector<std::string>{"not supported"});
    if (count == 0) return;
    for (std::size_t k = kHeader, asked = 0; k + 1 < size && asked < kOutOfOrderRequests; k += 2, ++asked) {
        const U64 frame = (U64{data[k]} << 8 | data[k + 1]) % count;
        const std::size_t c = data[k] % lines.size();
        const std::vector<std::string>& inWalk = walked[std::make_pair(frame, c)];
        FUZZ_REQUIRE(host.Bubble(frame, lines[c], base) == inWalk);
    }
}

// Frames, packets and markers of two runs over one capture are the same.
void RequireSameResults(const AnalyzerResults& whole, const AnalyzerResults& other) {
    FUZZ_REQUIRE(other.GetNumFrames() == whole.GetNumFrames());
    FUZZ_REQUIRE(other.GetNumPackets() == whole.GetNumPackets());
    for (U64 i = 0; i < whole.GetNumFrames(); ++i) {
        const Frame a = whole.GetFrame(i), b = other.GetFrame(i);
        FUZZ_REQUIRE(a.mStartingSampleInclusive == b.mStartingSampleInclusive &&
                     a.mEndingSampleInclusive == b.mEndingSampleInclusive && a.mData1 == b.mData1 &&
                     a.mData2 == b.mData2 && a.mFlags == b.mFlags);
    }
    const sdkhost::ResultsStore& x = sdkhost::Access::Store(whole);
    const sdkhost::ResultsStore& y = sdkhost::Access::Store(other);
    for (U64 p = 0; p < x.PacketCount(); ++p)
        FUZZ_REQUIRE(x.PacketFirstFrame(p) == y.PacketFirstFrame(p) &&
                     x.PacketLastFrame(p) == y.PacketLastFrame(p));
    FUZZ_REQUIRE(x.MarkerChannels() == y.MarkerChannels());
    for (const Channel& channel : x.MarkerChannels()) {
        FUZZ_REQUIRE(x.MarkerCount(channel) == y.MarkerCount(channel));
        for (U64 m = 0; m < x.MarkerCount(channel); ++m) {
            const sdkhost::MarkerRecord p = x.GetMarker(channel, m), q = y.GetMarker(channel, m);
            FUZZ_REQUIRE(p.sample == q.sample && p.type == q.type);
        }
    }
}

// An empty copy of the capture, with a feed, for a thread to hand it over.
std::shared_ptr<sdkhost::Capture> FedCopy(const sdkhost::Capture& capture) {
    auto live = std::make_shared<sdkhost::Capture>();
    live->format = capture.format;
    live->source = capture.source;
    live->sampleRate = capture.sampleRate;
    live->triggerSample = capture.triggerSample;
    live->lines.resize(capture.lines.size());
    for (std::size_t l = 0; l < capture.lines.size(); ++l) {
        live->lines[l].name = capture.lines[l].name;
        live->lines[l].initial = capture.lines[l].initial;
    }
    live->feed = std::make_shared<sdkhost::CaptureFeed>();
    live->releaseBehind = true;
    return live;
}

// Hands the capture over in pieces of `step` samples (more where the capture
// is long).
void Feed(const sdkhost::Capture& capture, sdkhost::Capture& live, U64 step) {
    step = std::max(step, capture.sampleCount / kMostPieces);
    std::vector<std::size_t> next(capture.lines.size(), 0);
    for (U64 end = step;; end += step) {
        const U64 known = std::min(end, capture.sampleCount);
        std::vector<sdkhost::TransitionList> pending(capture.lines.size());
        for (std::size_t l = 0; l < capture.lines.size(); ++l) {
            const sdkhost::TransitionList& t = capture.lines[l].transitions;
            for (; next[l] < t.size() && t[next[l]] < known; ++next[l])
                pending[l].push_back(t[next[l]]);
        }
        live.feed->Publish(live, pending, known);
        if (known == capture.sampleCount) break;
    }
    live.feed->Finish(live, capture.sampleCount);
}

// The same capture handed over piece by piece, by a thread of its own,
// while a second analyzer with the same settings decodes it and frees the
// transitions it has passed; and again, framed in parts cut where enable
// rests (also short of the pace where the feed lags), on helpers of their
// own: their frames, packets and markers are the first run's.
void CheckFedRuns(const AnalyzerResults& whole, const VornakSettings& settings,
                  const sdkhost::Capture& capture, const std::uint8_t* data) {
    const std::string saved = const_cast<VornakSettings&>(settings).SaveSettings();
    // Pieces of 1 to 64 samples, from the settings bytes.
    const U64 step = 1 + (data[0] ^ data[1]) % 64;
    const bool parts = settings.mEnableChannel != UNDEFINED_CHANNEL;
    for (int run = 0; run < (parts ? 2 : 1); ++run) {
        Vornak analyzer;
        sdkhost::AnalyzerHost host(analyzer);
        host.LoadSettings(saved);
        std::shared_ptr<sdkhost::Capture> live = FedCopy(capture);
        host.SetCapture(live);
        host.SetupResults();
        std::thread feeder([&] { Feed(capture, *live, step); });
        Vornak helpers[3];
        std::vector<std::unique_ptr<sdkhost::AnalyzerHost>> helperHosts;
        std::vector<sdkhost::AnalyzerHost*> hosts;
        const std::size_t count = 1 + data[1] % 3;
        for (std::size_t h = 0; h < count; ++h) {
            helperHosts.push_back(std::make_unique<sdkhost::AnalyzerHost>(helpers[h]));
            helperHosts.back()->LoadSettings(saved);
            helperHosts.back()->SetCapture(live);
            hosts.push_back(helperHosts.back().get());
        }
        if (run == 0) {
            host.StartWorker();
        } else {
            sdkhost::CutRule rule;
            rule.restLine = kEnable;
            rule.restLevel = Invert(settings.mEnableActiveLevel);
            rule.paceLine = kClock;
            rule.paceTransitions = 1 + data[0] % 8;
            // A part may be cut short where the feed has not caught up.
            rule.leastTransitions = 1 + data[2] % 4;
            host.StartWorkers(hosts, rule);
        }
        host.WaitForWorker(0);
        feeder.join();
        FUZZ_REQUIRE(host.GetWorkerState() == sdkhost::WorkerState::EndOfData);
        RequireSameResults(whole, *host.GetResults());
    }
}

std::string TranscriptOf(const AnalyzerResults& results) {
    StringTranscriptSink sink;
    WriteTranscript(results, sink, TranscriptClock{}, [](U64, U64) { return false; });
    return sink.Text();
}

std::vector<std::string> TransactionsOf(AnalyzerResults& results) {
    std::vector<std::string> summaries;
    trf::TransactionReader reader(results);
    for (trf::Transaction t; reader.Next(t);)
        summaries.push_back(std::to_string(t.firstFrame) + " " + std::to_string(t.lastFrame) + " " +
                            t.summary);
    return summaries;
}

// A fed run, in parts where enable rests, with two outputs that follow it as
// the command's do and the frames they have passed freed behind them: each
// writes what the finished results give.
void CheckFollowers(AnalyzerResults& whole, const VornakSettings& settings, const sdkhost::Capture& capture,
                    const std::uint8_t* data) {
    const std::string saved = const_cast<VornakSettings&>(settings).SaveSettings();
    Vornak analyzer;
    sdkhost::AnalyzerHost host(analyzer);
    host.LoadSettings(saved);
    std::shared_ptr<sdkhost::Capture> live = FedCopy(capture);
    host.SetCapture(live);
    host.SetupResults();
    sdkhost::ResultsStore& store = sdkhost::Access::Store(*host.GetResults());
    store.MarkPackets(FRAME_FLAG_PACKET_FIRST, FRAME_FLAG_PACKET_LAST);
    store.FreeFramesBehindFollowers(true);
    store.KeepMarkers(false);
    store.ExpectFollower();
    store.ExpectFollower();
    std::string transcript;
    std::vector<std::string> transactions;
    const auto follow = [&host](auto write) {
        host.FollowWorker(true);
        write();
        host.FollowWorker(false);
    };
    std::thread feeder([&] { Feed(capture, *live, 1 + data[0] % 16); });
    Vornak helpers[2];
    sdkhost::AnalyzerHost first(helpers[0]), second(helpers[1]);
    for (sdkhost::AnalyzerHost* helper : {&first, &second}) {
        helper->LoadSettings(saved);
        helper->SetCapture(live);
    }
    if (settings.mEnableChannel != UNDEFINED_CHANNEL) {
        sdkhost::CutRule rule;
        rule.restLine = kEnable;
        rule.restLevel = Invert(settings.mEnableActiveLevel);
        rule.paceLine = kClock;
        rule.paceTransitions = 1 + data[1] % 16;
        rule.leastTransitions = 1;
        host.StartWorkers({&first, &second}, rule);
    } else {
        host.StartWorker();
    }
    std::thread writer([&] { follow([&] { transcript = TranscriptOf(*host.GetResults()); }); });
    std::thread reader([&] { follow([&] { transactions = TransactionsOf(*host.GetResults()); }); });
    host.WaitForWorker(0);
    feeder.join();
    writer.join();
    reader.join();
    FUZZ_REQUIRE(host.GetWorkerState() == sdkhost::WorkerState::EndOfData);
    FUZZ_REQUIRE(transcript == TranscriptOf(whole));
    FUZZ_REQUIRE(transactions == TransactionsOf(whole));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    Vornak analyzer;
    sdkhost::AnalyzerHost host(analyzer);
    VornakSettings& settings = *static_cast<VornakSettings*>(host.GetSettings());
    if (!Choose(settings, data)) return 0;
    const std::shared_ptr<sdkhost::Capture> capture = CaptureOf(data, size);
    fuzzsupport::CheckCapture(*capture);
    host.SetCapture(capture);
    host.SetupResults();
    host.StartWorker();
    host.WaitForWorker(0);
    FUZZ_REQUIRE(host.GetWorkerState() == sdkhost::WorkerState::EndOfData);

    const DisplayBase base = kBases[data[2] >> 6];
    CheckFrames(*host.GetResults(), settings, *capture);
    CheckAgainstReference(*host.GetResults(), settings, *capture);
    CheckFedRuns(*host.GetResults(), settings, *capture, data);
    CheckFollowers(*host.GetResults(), settings, *capture, data);
    CheckExports(host, settings, base, data[0]);
    CheckTexts(host, settings, base, data, size);
    return 0;
}
