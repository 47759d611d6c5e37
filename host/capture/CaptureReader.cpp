#include "host/capture/CaptureReader.h"
#include "host/capture/CaptureError.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <host/TransitionBudget.h>

#include "host/io/OutOfMemory.h"
#include "host/io/ProgressBar.h"

#include "host/capture/Readers.h"

namespace vornak {

namespace {

enum class Format { Vcd, Sr, Bin, Csv, Unknown };

const struct {
    const char* name;
    Format format;
    const char* what;
} kFormats[] = {
    {"vcd", Format::Vcd, "a value change dump"},
    {"sr", Format::Sr, "a sigrok session"},
    {"bin", Format::Bin, "raw binary"},
    {"raw", Format::Bin, "raw binary"},
    {"csv", Format::Csv, "CSV"},
};

Format FormatNamed(const std::string& name) {
    for (const auto& f : kFormats)
        if (name == f.name) return f.format;
    return Format::Unknown;
}

const char* Describe(Format format) {
    for (const auto& f : kFormats)
        if (f.format == format) return f.what;
    return "an unknown format";
}

std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF", 3);

// What the first bytes say for sure: a zip archive, or a VCD keyword (after
// a byte-order mark, if any).
Format FormatByContent(std::string_view head) {
    if (head.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return Format::Sr;
    if (head.substr(0, 3) == kByteOrderMark) head.remove_prefix(3);
    const std::size_t text = head.find_first_not_of(" \t\r\n");
    if (text != std::string_view::npos && head[text] == '$') return Format::Vcd;
    const std::size_t lineEnd = head.find('\n');
    const std::string_view line = head.substr(0, lineEnd);
    if (text != std::string_view::npos && (head[text] == ';' || line.find(',') != std::string_view::npos) &&
        line.find('\0') == std::string_view::npos)
        return Format::Csv;
    return Format::Unknown;
}

Format ChooseFormat(InputFile& file, const ReadOptions& options) {
    if (!options.format.empty()) {
        const Format chosen = FormatNamed(options.format);
        if (chosen == Format::Unknown)
            CaptureFailure(file.Name(), "",
                           "unknown --format '" + options.format + "' (vcd, sr, bin or csv)");
        return chosen;
    }
    const std::string_view head = file.Peek(512);
    if (head.empty()) CaptureFailure(file.Name(), "", "empty file");
    const Format content = FormatByContent(head);
    const Format named = file.IsStandardInput() ? Format::Unknown : FormatNamed(Extension(file.Path()));
    if (named == Format::Unknown) {
        if (content == Format::Unknown)
            CaptureFailure(file.Name(), "",
                           "cannot tell the format from the name or the content; give --format "
                           "vcd|sr|bin|csv");
        return content;
    }
    // A zip archive or a VCD keyword is never anything else (raw binary may hold anything).
    const bool strong = content == Format::Sr || content == Format::Vcd;
    if (strong && content != named && named != Format::Bin)
        CaptureFailure(file.Name(), "",
                       std::string("the name says ") + Describe(named) + " but the content is " +
                           Describe(content) + "; give --format to choose");
    if (named == Format::Sr && content != Format::Sr)
        CaptureFailure(file.Name(), "", "not a sigrok session: the file is not a zip archive");
    return named;
}

} // namespace

namespace {

// A "reading" bar fed from the bytes the readers have taken, on a thread of
// its own while they work. A session is read by its zip library, whose
// progress cannot be seen: it shows the time so far instead.
class ReadingBar {
  public:
    ReadingBar(const InputFile& file, bool enabled, U64 total)
        : mFile(file), mBar(enabled, total, "reading") {
        if (enabled) mThread = std::thread([this] { Watch(); });
    }
    ~ReadingBar() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mWake.notify_all();
        if (mThread.joinable()) mThread.join();
        mBar.Clear();
    }
    ReadingBar(const ReadingBar&) = delete;
    ReadingBar& operator=(const ReadingBar&) = delete;

  private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return mDone; }))
            mBar.Update(mFile.Consumed());
    }

    const InputFile& mFile;
    ProgressBar mBar;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDone = false;
    std::thread mThread;
};

} // namespace

namespace {

// A reader that makes a capture of its own: its result takes the place of
// the one given, whose feed (if any) it keeps and completes.
void TakeWhole(sdkhost::Capture& into, const std::shared_ptr<sdkhost::Capture>& read) {
    std::shared_ptr<sdkhost::CaptureFeed> feed = std::move(into.feed);
    const U64 samples = read->sampleCount;
    into = std::move(*read);
    into.feed = std::move(feed);
    if (into.feed) into.feed->Finish(into, samples);
}

void ReadFormat(const std::string& path, const ReadOptions& options, sdkhost::Capture& capture) {
    InputFile file(path);
    if (file.Peek(1).empty()) CaptureFailure(file.Name(), "", "empty file");
    const Format format = ChooseFormat(file, options);
    // While the capture is decoded as it is read, the decoding's bar shows how far it is.
    ReadingBar bar(file, options.showProgress && !capture.feed, format == Format::Sr ? 0 : file.Size());
    // Text may begin with a byte-order mark; samples are never passed over.
    if (format == Format::Vcd || format == Format::Csv) file.SkipByteOrderMark();
    switch (format) {
    case Format::Vcd:
        return ReadVcd(file, options, capture);
    case Format::Sr:
        return ReadSigrokSession(file, options, capture);
    case Format::Bin:
        return ReadRawBinary(file, options, capture);
    case Format::Csv:
        return TakeWhole(capture, ReadCsv(file, options));
    case Format::Unknown:
        break;
    }
    CaptureFailure(file.Name(), "", "unknown format");
}

} // namespace

void ReadCaptureInto(const std::string& path, const ReadOptions& options, sdkhost::Capture& capture) {
    sdkhost::TransitionBudget::SetLimit(options.memoryBudget);
    WhileDoing("reading " + InputName(path), [&] { ReadFormat(path, options, capture); });
}

std::shared_ptr<sdkhost::Capture> ReadCapture(const std::string& path, const ReadOptions& options) {
    auto capture = std::make_shared<sdkhost::Capture>();
    ReadCaptureInto(path, options, *capture);
    return capture;
}

} // namespace vornak
