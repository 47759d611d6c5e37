/*
 * Declares the options that narrow a decode and turns the two end points into sample numbers for
 * the session. ApplyRange needs a session that already holds its capture, because the defaults and
 * the conversion of times depend on it.
 */
#include "host/cli/RangeOptions.h"

#include <cstdlib>

#include "host/capture/CaptureRange.h"
#include "host/io/Errors.h"

namespace vornak {

void RangeOptions::Add(CLI::App& command, bool withPackets) {
    command.add_option(
        "--from", from,
        "Decode from this point on: a time with its unit from the trigger (12.5ms, -3us, 2s) or a "
        "sample number (s:123456). Times and sample numbers in the outputs stay the capture's");
    command.add_option("--to", to, "Decode up to this point (as --from)");
    if (withPackets)
        command.add_option(
            "--packets", packets,
            "Keep only these packets in the outputs: A-B or A, numbered as in the frames and the "
            "CSV (from 0)");
}

void ApplyRange(DecodeSession& session, const RangeOptions& range, std::optional<U64> trigger) {
    if (!range.Restricts()) return;
    const sdkhost::Capture& capture = session.GetCapture();
    // Times count from this sample; a trigger given on the command line, even 0, takes precedence
    // over the capture's own.
    const U64 zero = trigger ? *trigger : capture.triggerSample;
    const U64 first = range.from.empty() ? 0 : CapturePoint(range.from, capture, zero, "--from");
    const U64 end = range.to.empty() ? capture.sampleCount : CapturePoint(range.to, capture, zero, "--to");
    // The range needs at least one sample, so equal ends are refused as well.
    if (end <= first)
        BadInput("--to " + range.to + " (sample " + std::to_string(end) + ") does not come after --from " +
                 (range.from.empty() ? std::string("(sample 0)")
                                     : range.from + " (sample " + std::to_string(first) + ")"));
    // The flags tell the session which ends the user gave, since a default of 0 looks like an
    // explicit one.
    session.Restrict(first, end, !range.from.empty(), !range.to.empty());
}

} // namespace vornak
