/*
 * Declares the options that choose which outputs a decode writes and how they are shown, each
 * bound to a field or variable the caller must keep alive until parsing is done. The base and the
 * trigger have functions of their own, which AddOutputOptions calls, so other commands can offer
 * them with the same parsing.
 */
#include "host/cli/OutputOptions.h"

#include <map>

namespace vornak {

void AddBaseOption(CLI::App& command, DisplayBase& base, const std::string& help) {
    // The transformer replaces the word with its DisplayBase value before it is stored, in any
    // case: "HEX" works like "hex".
    static const std::map<std::string, DisplayBase> kBases = {
        {"hex", Hexadecimal}, {"dec", Decimal}, {"bin", Binary}, {"ascii", ASCII}};
    // default_str only sets what the help shows. When the option is absent, base keeps the value
    // the caller gave it.
    command.add_option("--base", base, help)
        ->transform(CLI::CheckedTransformer(kBases, CLI::ignore_case))
        ->type_name("BASE")
        ->default_str("hex");
}

void AddOutputOptions(CLI::App& command, OutputOptions& options) {
    command
        .add_option("--export", options.exportFile,
                    "Write the plug-in's export to FILE ('-': standard output): the decoded transcript "
                    "when MOSI and MISO are both assigned, else CSV. The default output.")
        ->type_name("FILE");
    command
        .add_option("--bubbles", options.bubblesFile,
                    "Write the bubble texts as JSON Lines, per frame MOSI then MISO")
        ->type_name("FILE");
    command.add_option("--tabular", options.tabularFile, "Write the tabular text, one line per frame")
        ->type_name("FILE");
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

// Without the option the optional stays empty, which keeps an explicit 0 apart from no choice at
// all.
void AddTriggerOption(CLI::App& command, std::optional<U64>& trigger) {
    command
        .add_option("--trigger", trigger,
                    "Trigger sample, time zero of the outputs: a sample number from 0 to the capture's "
                    "length (default: the capture's own trigger, else 0)")
        ->type_name("SAMPLE")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Only plain digits pass, so "-5", "1e6" and "0x10" are refused here. An empty
                // string returned from a validator means that the text is accepted.
                const bool digits =
                    !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : text + " is not a sample number (0 or more)";
            },
            "SAMPLE"));
}

} // namespace vornak
