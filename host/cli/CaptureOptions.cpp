#include "host/cli/CaptureOptions.h"

namespace vornak {

void AddReadOptions(CLI::App& command, ReadOptions& options) {
    command
        .add_option("--format", options.format,
                    "Capture format: vcd (value change dump), sr (sigrok session), bin (raw samples) or csv; "
                    "by default chosen from the content and the file name")
        ->check(CLI::IsMember({"vcd", "sr", "bin", "csv"}));
    command
        .add_option("--rate", options.rate,
                    "Sample rate in Hz: required for raw binary and for CSV rows without times; for other "
                    "formats it replaces the file's own rate")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    command
        .add_option("--unitsize", options.unitSize,
                    "Bytes per sample of raw binary (1 to 8, default 1); bit i of a sample is channel Di")
        ->check(CLI::Range(1u, 8u));
}

} // namespace vornak
