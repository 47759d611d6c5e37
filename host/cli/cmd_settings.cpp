// vornak settings: show the plug-in's settings dialog, or save the settings
// string it makes, without a capture.
#include <algorithm>
#include <cctype>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include <AnalyzerSettings.h>
#include <host/AnalyzerHost.h>

#include "host/cli/Commands.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/io/Text.h"
#include "host/session/PluginLoader.h"

namespace vornak {

namespace {

// What one run of show or save was told. AddShow and AddSave each make their own behind a
// shared_ptr that the callback copies: the option parser fills it in after the Add function has
// returned, so a local would be gone by then.
struct SettingsCommand {
    PluginOption plugin;
    SettingsOptions options;
    std::string file; // save only
};

// Without a capture a channel is a capture index, none, or a name the file
// keeps as a name.
Channel IndexChannel(SpiLine line, const std::string& text) {
    // The limit is the largest U32, since no capture is at hand whose number of lines could bound
    // an index. The qualified name picks the shared four-argument function, not this wrapper of
    // the same name.
    return vornak::IndexChannel(
        line, text, ~U32{0}, "without a capture, channels are names, capture indices (0, 1, ...) or 'none'");
}

// Prints the lines that save appends to its file, each without its first word: "a b c" comes out
// as "b c". A line without a space is printed whole, because npos + 1 wraps to 0.
void PrintNames(std::ostream& out, const ChannelChoice& names) {
    const std::string lines = NamedLines(names);
    if (lines.empty()) return;
    out << "Channels by name (found in the capture the settings are used with):\n";
    std::istringstream each(lines);
    for (std::string line; std::getline(each, line);)
        out << "   " << line.substr(line.find(' ') + 1) << "\n";
}

// Decides whether show selects anything before it prints. An option added to SettingsOptions must
// be tested here too, or show given that option alone would ignore it and print the fresh dialog.
bool AnyGiven(const SettingsOptions& o) {
    const ChannelChoice& c = o.channels;
    return !c.mosi.empty() || !c.miso.empty() || !c.clock.empty() || !c.enable.empty() || o.bits ||
           o.lsbFirst || o.cpol || o.cpha || o.mode || o.enableActiveHigh || !o.settingsFile.empty();
}

// The undefined channel is sorted out first, or its fields would be printed as if they were a real
// index. Device 0 and the digital type go unsaid: index 2 on device 0 reads "channel 2", analog
// index 3 on device 1 reads "device 1 channel 3 (analog)".
std::string ChannelText(const Channel& channel) {
    if (channel == UNDEFINED_CHANNEL) return "unassigned";
    std::ostringstream text;
    if (channel.mDeviceId != 0) text << "device " << channel.mDeviceId << " ";
    text << "channel " << channel.mChannelIndex;
    if (channel.mDataType != DIGITAL_CHANNEL) text << " (analog)";
    return text.str();
}

// Takes a null pointer as empty text, because building a std::string from null is undefined.
std::string Quoted(const char* text) { return std::string("\"") + (text != nullptr ? text : "") + "\""; }

void PrintChannelInterface(std::ostream& out, const AnalyzerSettingInterfaceChannel& ui) {
    out << "   unassigned allowed: " << (ui.GetSelectionOfNoneIsAllowed() ? "yes" : "no") << "\n"
        << "   selected: " << ChannelText(ui.GetChannel()) << "\n";
}

// Past this many entries a list of consecutive numbers (the word widths) is
// shown as its range and its choice, not one line an entry.
constexpr U32 kListedEntries = 8;

// The index i must be below the list's count. The star and the two blanks are equally wide, so
// selected and unselected entries stay in line.
void PrintEntry(std::ostream& out, const AnalyzerSettingInterfaceNumberList& ui, U32 i, bool selected) {
    out << "   " << (selected ? "* " : "  ") << std::setw(2) << ui.GetListboxNumber(i) << "  "
        << Quoted(ui.GetListboxString(i));
    const std::string tooltip = ui.GetListboxTooltip(i);
    if (!tooltip.empty()) out << "  tooltip " << Quoted(tooltip.c_str());
    out << "\n";
}

// True only for a list that is both long and gapless, which is what lets PrintNumberList stand its
// two ends for the whole.
bool Consecutive(const AnalyzerSettingInterfaceNumberList& ui) {
    const U32 count = ui.GetListboxNumbersCount();
    for (U32 i = 1; i < count; ++i)
        if (ui.GetListboxNumber(i) != ui.GetListboxNumber(i - 1) + 1) return false;
    // Eight entries or fewer are listed in full even when consecutive. A true result therefore
    // also means at least nine entries, so the caller may read the first and the last.
    return count > kListedEntries;
}

// For entries 1 to 64 with 8 selected this prints "64 entries, 1 to 64:", the entries 1 and 64
// around "...", then "selected:" and entry 8. Other lists get one line an entry, with a star at
// the selection.
void PrintNumberList(std::ostream& out, const AnalyzerSettingInterfaceNumberList& ui) {
    const U32 count = ui.GetListboxNumbersCount();
    const bool ranged = Consecutive(ui);
    if (ranged) {
        out << "   " << count << " entries, " << ui.GetListboxNumber(0) << " to "
            << ui.GetListboxNumber(count - 1) << ":\n";
        // The ends are printed without a star even if one is selected; the loop below prints the
        // selected entry again with it.
        PrintEntry(out, ui, 0, false);
        out << "      ...\n";
        PrintEntry(out, ui, count - 1, false);
        out << "   selected:\n";
    }
    bool found = false;
    for (U32 i = 0; i < count; ++i) {
        // The selection is matched by its number, not by its position, so every entry that carries
        // the number counts as selected.
        const bool selected = ui.GetListboxNumber(i) == ui.GetNumber();
        found = found || selected;
        if (!ranged || selected) PrintEntry(out, ui, i, selected);
    }
    // Reached for an empty list too: the current number is still shown although no entry has it.
    if (!found) out << "   selected: " << ui.GetNumber() << " (none of the entries)\n";
}

void PrintDialog(std::ostream& out, const AnalyzerSettings& settings) {
    out << "Interfaces:\n";
    std::size_t number = 0;
    for (const AnalyzerSettingInterface* ui : settings.GetInterfaces()) {
        out << ++number << ". ";
        switch (ui->GetType()) {
        case INTERFACE_CHANNEL:
            out << "channel";
            break;
        case INTERFACE_NUMBER_LIST:
            out << "number list";
            break;
        case INTERFACE_BASE:
            out << "interface";
            break;
        }
        out << " " << Quoted(ui->GetTitle()) << ", tooltip " << Quoted(ui->GetToolTip()) << "\n";
        switch (ui->GetType()) {
        case INTERFACE_CHANNEL:
            // The cast is unchecked and rests on GetType alone, so each case must cast to the
            // class its type id stands for.
            PrintChannelInterface(out, static_cast<const AnalyzerSettingInterfaceChannel&>(*ui));
            break;
        case INTERFACE_NUMBER_LIST:
            PrintNumberList(out, static_cast<const AnalyzerSettingInterfaceNumberList&>(*ui));
            break;
        case INTERFACE_BASE:
            break;
        }
    }
    out << "Channels announced:\n";
    // std::left stays set on the stream while setw holds for one item only, so std::right puts the
    // alignment back before the next row and for whatever is printed later.
    for (const auto& announced : sdkhost::Access::Channels(settings))
        out << "   " << std::left << std::setw(9) << Quoted(announced.label.c_str()) << std::setw(12)
            << ChannelText(announced.channel) << std::right << (announced.used ? "in use" : "not in use")
            << "\n";
    out << "Export options:\n";
    for (const auto& option : sdkhost::Access::ExportOptions(settings)) {
        out << "   " << option.userId << "  " << Quoted(option.menuText.c_str()) << "\n";
        for (const auto& [description, extension] : option.extensions)
            out << "      " << Quoted(description.c_str()) << "  *." << extension << "\n";
    }
}

const char* const kWithoutCaptureNote =
    "Without a capture, --mosi/--miso/--clock/--enable take a channel's name (e.g. --clock SCK, stored as "
    "a name and found in the capture the file is used with), a capture channel index (e.g. --clock 2) or "
    "'none'. A line not given stays unassigned: 'vornak decode --settings FILE' finds it by its usual names "
    "in the capture, as without a file.";

void AddShow(CLI::App& settings) {
    auto* show = settings.add_subcommand(
        "show", "Print the plug-in's settings dialog: every interface's title, tooltip, entries and "
                "selection, the announced channels and the export options. With no option it shows the fresh "
                "dialog; with options it selects them and confirms the dialog first");
    auto state = std::make_shared<SettingsCommand>();
    state->plugin.Add(*show);
    state->options.Add(*show);
    show->footer(kWithoutCaptureNote);
    show->callback([state] {
        // Plug-in, analyzer and host are declared in the order they depend on each other; they are
        // destroyed in reverse, so the host never outlives the analyzer it refers to.
        Plugin plugin(state->plugin.Resolve());
        auto analyzer = plugin.Create();
        sdkhost::AnalyzerHost host(*analyzer);
        // Stays as constructed when no option is given, since the dialog is then printed without
        // Store having run.
        ChannelChoice names;
        if (AnyGiven(state->options)) names = state->options.Store(host, IndexChannel);
        if (host.GetSettings() == nullptr) BadInput("the plug-in offers no settings");
        std::cout << "Settings of " << plugin.Name() << "\n";
        PrintDialog(std::cout, *host.GetSettings());
        PrintNames(std::cout, names);
    });
}

void AddSave(CLI::App& settings) {
    auto* save = settings.add_subcommand(
        "save", "Select the options in the plug-in's settings dialog, confirm it and write the settings "
                "string to FILE, for 'vornak decode --settings FILE'");
    auto state = std::make_shared<SettingsCommand>();
    save->add_option("FILE", state->file, "The settings file to write ('-': standard output)")->required();
    state->plugin.Add(*save);
    state->options.Add(*save);
    save->footer(kWithoutCaptureNote);
    save->callback([state] {
        Plugin plugin(state->plugin.Resolve());
        auto analyzer = plugin.Create();
        sdkhost::AnalyzerHost host(*analyzer);
        // Unlike show, save runs Store even with no option given, so the plug-in's defaults can be
        // saved as well.
        const ChannelChoice names = state->options.Store(host, IndexChannel);
        const std::string text = host.SaveSettings();
        // Opened only once the settings string exists, so an option that is refused above leaves
        // the target alone.
        OutputFile out(state->file);
        // The plug-in's string comes first and ends with a newline; the channels kept by name
        // follow it.
        out.Write(text + "\n" + NamedLines(names));
        out.Commit();
    });
}

} // namespace

void AddSettingsCommand(CLI::App& app) {
    auto* settings =
        app.add_subcommand("settings", "Show the plug-in's settings dialog or save a settings file");
    // Exactly one of show and save must be named; "settings" alone is a usage error.
    settings->require_subcommand(1);
    AddShow(*settings);
    AddSave(*settings);
}

} // namespace vornak
