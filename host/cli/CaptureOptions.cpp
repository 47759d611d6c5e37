/*
 * Declares the command line options for reading and framing a capture and ties them to the
 * caller's option structs. Nothing is read here: CLI11 fills the structs later, when it parses, so
 * they must still exist then. Values outside the stated sets and ranges are turned down during
 * that parse.
 */
#include "host/cli/CaptureOptions.h"

#include "host/io/MemoryBudget.h"
#include "host/io/Text.h"

namespace vornak {

void AddReadOptions(CLI::App& command, ReadOptions& options) {
    command
        .add_option("--format", options.format,
                    "Capture format: vcd (value change dump), sr (sigrok session), bin (raw samples) or csv; "
                    "by default chosen from the content and the file name")
        ->check(CLI::IsMember({"vcd", "sr", "bin", "csv"}));
    // A rate of 0 is refused; the upper bound is the largest 32-bit number.
    command
        .add_option("--rate", options.rate,
                    "Sample rate in Hz: required for raw binary and for CSV rows without times; for other "
                    "formats it replaces the file's own rate")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    // Eight channels to a byte: a unit size of 2 gives D0 to D15.
    command
        .add_option("--unitsize", options.unitSize,
                    "Bytes per sample of raw binary (1 to 8, default 1); bit i of a sample is channel Di")
        ->check(CLI::Range(1u, 8u));
    // Set before parsing, so it stands when --max-memory is not given; it replaces whatever the
    // caller had put there.
    options.memoryBudget = DefaultMemoryBudget();
    command
        .add_option_function<std::string>(
            "--max-memory",
            [&options](const std::string& text) {
                // A size may carry a suffix, so it is parsed by hand; throwing CLI11's own error
                // makes a bad one fail like any other bad option.
                if (!ParseSize(text, options.memoryBudget))
                    throw CLI::ValidationError("--max-memory",
                                               "'" + text + "' is not a size (e.g. 512M, 4G, 1.5GiB)");
            },
            "Memory the capture's transitions may take (about 4 bytes each), e.g. 512M or 8G; a capture "
            "that needs more is refused before it is read whole, and a session on standard input or from a "
            "pipe is spooled to TMPDIR up to this size. Default: half the machine's memory")
        ->type_name("SIZE");
}

void AddFramingOptions(CLI::App& command, FramingOptions& options) {
    command
        .add_option(
            "--workers", options.workers,
            "Frame the capture on N workers at once, in parts cut where the enable line rests "
            "(the results are those of one worker); 1 frames it on one. By default as many as suit "
            "the cores this process may run on (one below 4 cores, at most 8). A capture without an "
            "enable line, or one read from a pipe, is framed by one worker. Every output (the export, "
            "--bubbles, --tabular, --transactions, --rf, --pcap, --findings, rf's trace, check's "
            "findings) is written in stretches on as many threads each, the bytes one walk writes")
        ->type_name("N")
        ->check(CLI::Range(1u, 64u));
    // The empty group is how CLI11 hides an option from the help while still accepting it. The
    // range shuts out 0 alone.
    command.add_option("--part-edges", options.partEdges)->group("")->check(CLI::Range(U64{1}, ~U64{0}));
    command.add_option("--stretch-frames", options.stretchFrames)
        ->group("")
        ->check(CLI::Range(U64{1}, ~U64{0}));
    command.add_flag("--unstreamed", options.unstreamed)->group("");
}

} // namespace vornak
