// One decoding of a capture through the plug-in: load it, hand it the
// capture and the settings, run its worker to the end of the data. The
// decode, export and view commands build on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <host/AnalyzerHost.h>

#include "host/capture/CaptureReader.h"
#include "host/capture/CaptureStream.h"
#include "host/io/ProgressBar.h"
#include "host/io/StopToken.h"
#include "host/session/PluginLoader.h"

namespace vornak {

// How many analyzers frame the capture at once, in parts cut where the
// enable line rests (0: as many as suit the machine; 1: one worker), and the
// clock edges a part holds at least (0: the default). As many threads write
// each output that is written in stretches, of at least `stretchFrames`
// frames (0: the default).
struct FramingOptions {
    unsigned workers = 0;
    U64 partEdges = 0;
    U64 stretchFrames = 0;
    // The plain way, the one every faster way is held to: the capture read
    // whole first, one worker, each output written after it has ended.
    bool unstreamed = false;
};

class DecodeSession {
  public:
    // Loads the plug-in and makes an analyzer.
    explicit DecodeSession(const std::string& plugin_path);
    ~DecodeSession();
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    // Reads the capture file ("-": standard input) and hands it over. With
    // `stream`, the file goes on being read while the worker runs (raw
    // samples and sigrok sessions hand over what they have read as they
    // go); until WholeCapture, only the capture's header may be looked at.
    void Open(const std::string& capture_path, const ReadOptions& read, bool stream = false);
    // Hands over a capture made elsewhere. Both refuse a sample rate below
    // the plug-in's minimum with CommandError (refused input).
    void Open(std::shared_ptr<sdkhost::Capture> capture);

    // Waits until the capture is read whole (at once for one read whole);
    // throws the reader's failure (refused input).
    void WholeCapture();
    // Whether the capture is still being read.
    bool Streaming() const { return mStream != nullptr; }

    // Once the settings are confirmed: refuses settings that put a line on a
    // channel the capture does not have (refused input), naming the settings
    // file they came from, if any, and the line.
    void CheckChannels(const std::string& settingsFile = "") const;

    // Keeps only samples first .. end-1 of the capture, with its sample
    // numbers; the part is remembered for the warnings (fromGiven and toGiven
    // say which end a user chose).
    void Restrict(U64 first, U64 end, bool fromGiven, bool toGiven);

    // What the capture's edges cost the decoding, for the settings applied.
    std::vector<std::string> Notes();

    // SetupResults, then the worker on its own thread until the data ends.
    // A stop asked on the token (Ctrl-C) ends it:
    // CommandError (interrupted). A failing plug-in throws
    // sdkhost::HostError.
    void Run(bool show_progress, const StopToken& stop = NeverStop());
    // Nothing reads the capture's transitions after the worker, nor (without
    // `markers`) its markers: the worker frees the transitions it has passed
    // and no markers are kept, so that memory does not grow with the capture.
    // With `frames`, only followers read the frames (see OutputRun): the
    // frames all of them have passed are freed too.
    void ReadOnce(bool markers, bool frames);
    // Before Start: how the worker's part is shared out. A capture without
    // an enable line, or one still being written (a pipe), is framed by one
    // worker whatever this says.
    void FrameWith(const FramingOptions& framing) { mFraming = framing; }
    const FramingOptions& Framing() const { return mFraming; }

    // Run in parts, for outputs written while the worker runs: Setup makes
    // the results (followers are announced to them then), Start returns
    // once the worker runs (after Setup, if not called yet), Wait is the
    // rest of Run.
    void Setup();
    void Start();
    void Wait(bool show_progress, const StopToken& stop = NeverStop());

    sdkhost::AnalyzerHost& Host() { return *mHost; }
    Analyzer& GetAnalyzer() { return *mAnalyzer; }
    AnalyzerResults& Results();
    const sdkhost::Capture& GetCapture() const { return *mCapture; }
    // For a reader that keeps the transitions elsewhere as they are read
    // (CaptureFeed::AddTap), before the worker starts.
    sdkhost::Capture& CaptureBeingRead() { return *mCapture; }

    // The SPI line ("MOSI", "MISO", "CLOCK", "ENABLE") the settings put on
    // this channel; the capture's own name when no line uses it.
    std::string LineName(const Channel& channel) const;

  private:
    // Where the capture may be cut, if it is framed in parts.
    std::optional<sdkhost::CutRule> PartRule() const;
    std::vector<sdkhost::AnalyzerHost*> MakeHelpers(unsigned count);

    struct Helper {
        Plugin::AnalyzerPtr analyzer;
        std::unique_ptr<sdkhost::AnalyzerHost> host;
    };
    Plugin mPlugin;
    // The helpers outlive the analyzer, whose worker drives them.
    std::vector<Helper> mHelpers;
    Plugin::AnalyzerPtr mAnalyzer;
    std::unique_ptr<sdkhost::AnalyzerHost> mHost;
    std::shared_ptr<sdkhost::Capture> mCapture;
    std::unique_ptr<CaptureStream> mStream;
    U64 mFirstSample = 0;
    bool mFromGiven = false, mToGiven = false;
    bool mKeepMarkers = true;
    bool mFreeFrames = false;
    bool mSetUp = false;
    bool mLive = false; // read from a pipe, a terminal or standard input
    FramingOptions mFraming;
};

} // namespace vornak
