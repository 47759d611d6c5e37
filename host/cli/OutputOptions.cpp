/*
 * Registers with CLI11 the options that name output files and those that set how outputs are
 * written. Each function binds its options to variables of the caller by reference, and parsing
 * fills them later, so they must outlive the parse.
 */
#include "host/cli/OutputOptions.h"

#include <map>

namespace vornak {

void AddBaseOption(CLI::App& command, DisplayBase& base, const std::string& help) {
    static const std::map<std::string, DisplayBase> kBases = {
        {"hex", Hexadecimal}, {"dec", Decimal}, {"bin", Binary}, {"ascii", ASCII}};
    // The transformer swaps the word for its enum value before CLI11 converts it. default_str sets
    // only what the help shows: without the option, base keeps the value the caller gave it.
    command.add_option("--base", base, help)
        ->transform(CLI::CheckedTransformer(kBases, CLI::ignore_case))
        ->type_name("BASE")
        ->default_str("hex");
}

void AddPlanOptions(CLI::App& command, std::map<Output, std::string>& paths) {
    // Indexing paths inserts an empty entry for each row with an option, so an option not given
    // leaves an empty path. The references CLI11 keeps stay valid because later insertions do not
    // move a std::map's elements.
    for (const OutputRow& row : OutputRows())
        if (row.option != nullptr)
            command.add_option(row.option, paths[row.output], row.help)->type_name("FILE");
}

void AddOutputOptions(CLI::App& command, OutputOptions& options) {
    AddBaseOption(command, options.base,
                  "Number base of the bubbles, the tabular text and the CSV: hex, dec, bin or ascii (the "
                  "transcript always shows hex)");
    AddTriggerOption(command, options.trigger);
    command.add_flag(
        "--exact-times", options.exactTimes,
        "Compute the transcript's time and interval columns exactly from the sample numbers (same "
        "columns and formats). Without it they are computed in single precision, as stored "
        "transcripts have them, and their last digits drift on long captures; the CSV's times are "
        "always exact");
}

void AddTriggerOption(CLI::App& command, std::optional<U64>& trigger) {
    command
        .add_option("--trigger", trigger,
                    "Trigger sample, time zero of the outputs: a sample number from 0 to the capture's "
                    "length (default: the capture's own trigger, else 0)")
        ->type_name("SAMPLE")
        ->check(CLI::Validator(
            [](std::string& text) {
                // An empty result tells CLI11 the text passed. Digits alone are accepted, so -1
                // and 0x10 are refused here.
                const bool digits =
                    !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : text + " is not a sample number (0 or more)";
            },
            "SAMPLE"));
}

} // namespace vornak
