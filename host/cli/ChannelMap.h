// Which capture channel carries each SPI line: chosen on the command line by
// name or index, or found by the usual line names.
#pragma once

#include <string>
#include <vector>

#include <SdkTypes.h>
#include <host/Capture.h>

#include "host/io/Errors.h"

namespace vornak {

enum class SpiLine { Mosi, Miso, Clock, Enable };

// Per line: "" = map by name, "none" = unassigned (not allowed for the clock),
// else a channel name (exact, then case-insensitive) or index.
struct ChannelChoice {
    std::string mosi, miso, clock, enable;
};

// The capture channel of one line: UNDEFINED_CHANNEL where unassigned, else
// sdkhost::CaptureChannel(index). `text` "" maps by the usual names, "none"
// leaves the line unassigned (not allowed for the clock), else it is a
// channel name (exact, then in any case) or index. Throws CommandError
// (refused input) listing the capture's channels (index and name) and the
// option to use, when the line cannot be mapped or two channels match.
Channel MapOneChannel(const sdkhost::Capture& capture, SpiLine line, const std::string& text);

// A line MapOneChannel could not map (refused input, its message that of
// the one line), with what went wrong, so that a caller mapping several
// lines can refuse them all at once.
class UnmappedLine : public CommandError {
  public:
    UnmappedLine(const sdkhost::Capture& capture, SpiLine line, std::string problem,
                 const std::string& message)
        : CommandError(Failure::BadInput, message), mCapture(&capture), mLine(line),
          mProblem(std::move(problem)) {}
    const sdkhost::Capture& Capture() const { return *mCapture; }
    SpiLine Line() const { return mLine; }
    const std::string& Problem() const { return mProblem; }

  private:
    const sdkhost::Capture* mCapture;
    SpiLine mLine;
    std::string mProblem;
};

// One refusal for every line in `unmapped` (one or more, in line order):
// each line's problem, and options that would map them all to channels no
// other line has (`mapped`), in the capture's order, which the user checks:
// vornak never takes a channel for a line by its place.
[[noreturn]] void RefuseUnmapped(const std::vector<UnmappedLine>& unmapped,
                                 const std::vector<Channel>& mapped);

// Without a capture (a settings file, a simulation) a line's text is a
// capture index below `limit`, or "none". `rule` says what is allowed, for
// the refusal.
Channel IndexChannel(SpiLine line, const std::string& text, U32 limit, const std::string& rule);

// The channel of the chip's IRQ line, given by name or index (`--irq`), or
// found by the names IRQ and INT when `text` is empty; UNDEFINED_CHANNEL for
// "none". Refused like MapOneChannel.
Channel MapIrqChannel(const sdkhost::Capture& capture, const std::string& text);
// The rising edges of the IRQ line `--irq TEXT` names, which time the
// chip's answers; none for "none".
std::vector<U64> IrqEdges(const sdkhost::Capture& capture, const std::string& text);

// "--mosi", "--miso", "--clock", "--enable".
const char* LineOption(SpiLine line);

} // namespace vornak
