/*
 * Rewrites CLI11's help in place and condenses a parse error to one line. UsePlainHelp walks the
 * command tree as it stands when called, so options and subcommands added afterwards keep CLI11's
 * own wording. UsageErrorLine works on the application after its parse, since it follows the
 * commands that parse reached.
 */
#include "host/cli/PlainHelp.h"

#include <sstream>
#include <utility>

namespace vornak {

namespace {

// The value of each option by its long name, the same in every command.
const std::pair<const char*, const char*> kValueNames[] = {
    {"--rate", "HZ"},        {"--device-rate", "HZ"}, {"--unitsize", "BYTES"}, {"--samples", "N"},
    {"--format", "FORMAT"},  {"--mosi", "CHANNEL"},   {"--miso", "CHANNEL"},   {"--clock", "CHANNEL"},
    {"--enable", "CHANNEL"}, {"--plugin", "FILE"},    {"--output", "FILE"},    {"--settings", "FILE"},
    {"--base", "BASE"},      {"--trigger", "SAMPLE"}, {"--port", "PORT"},      {"--from", "TIME"},
    {"--to", "TIME"},        {"--packets", "A-B"},    {"--bits", "N"},         {"capture", "FILE"},
};

// A positional has no long name and falls back to its own, which is how the table's "capture" row
// matches without dashes.
std::string LongName(const CLI::Option& option) {
    if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
    return option.get_name();
}

void Plain(CLI::App& command) {
    for (CLI::Option* option : command.get_options()) {
        // Asking for a validator past the last one throws OptionNotFound, which is what ends this
        // loop. Only the description is emptied; the validator still checks the value.
        for (int i = 0;; ++i) {
            try {
                option->get_validator(i)->description("");
            } catch (const CLI::OptionNotFound&) {
                break;
            }
        }
        const std::string name = LongName(*option);
        for (const auto& [optionName, value] : kValueNames)
            if (name == optionName) option->type_name(value);
    }
    // The filter that accepts everything matters: without one, get_subcommands gives just the
    // commands already parsed.
    for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; }))
        Plain(*sub);
}

// "vornak decode" for a command, "vornak" for the application.
std::string CommandPath(const CLI::App& app) {
    std::string path = app.get_name();
    for (const CLI::App* parent = app.get_parent(); parent != nullptr; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    return path;
}

// CLI11's "The following argument(s) was/were not expected: X Y".
std::string ExtrasText(const std::string& what) {
    // An option anywhere in the list wins over an earlier plain word: "foo --bogus=3" gives
    // "unknown option --bogus", while "foo bar" gives "unexpected argument foo".
    const std::size_t colon = what.find(": ");
    std::istringstream extras(colon == std::string::npos ? what : what.substr(colon + 2));
    std::string first, word;
    while (extras >> word) {
        if (word[0] == '-') return "unknown option " + word.substr(0, word.find('='));
        if (first.empty()) first = word;
    }
    return "unexpected argument " + first;
}

} // namespace

void UsePlainHelp(CLI::App& app) { Plain(app); }

std::string CommandList(const CLI::App& app) {
    std::string known;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        known += (known.empty() ? "" : ", ") + command->get_name();
    return known;
}

std::string UsageErrorLine(const CLI::App& top, const CLI::Error& error) {
    // The command the user was in, for its help.
    const CLI::App* failed = &top;
    // Following the first parsed subcommand at each level ends at the deepest one, so an error in
    // 'vornak settings save' points to the help of save.
    while (!failed->get_subcommands().empty())
        failed = failed->get_subcommands().front();
    std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        what = ExtrasText(what);
    } else if (what == "A subcommand is required") {
        what = "a command is required; the commands are " + CommandList(*failed);
    }
    return what + " (see '" + CommandPath(*failed) + " --help')";
}

} // namespace vornak
