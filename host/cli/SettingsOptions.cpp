// Driving the plug-in's settings dialog from the command line: the options
// pick entries in its interfaces, then the dialog is confirmed.
#include "host/cli/SettingsOptions.h"
#include "host/session/PluginContract.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <AnalyzerHelpers.h>
#include <AnalyzerSettings.h>
#include <SimpleArchive.h>

#include "host/io/Errors.h"
#include "host/io/Text.h"

namespace vornak {

namespace {

// The dialog as the plug-in builds it: four channel interfaces titled by
// their line, then five untitled lists in a fixed order.
using contract::kChannelTitles;
using contract::kModeListCount;
using contract::ModeList;

struct Dialog {
    AnalyzerSettings* settings = nullptr;
    AnalyzerSettingInterfaceChannel* channels[4] = {}; // MOSI, MISO, clock, enable
    AnalyzerSettingInterfaceNumberList* lists[kModeListCount] = {};
};

const SpiLine kLines[4] = {SpiLine::Mosi, SpiLine::Miso, SpiLine::Clock, SpiLine::Enable};

Dialog FindDialog(sdkhost::AnalyzerHost& host) {
    Dialog dialog;
    dialog.settings = host.GetSettings();
    if (dialog.settings == nullptr) BadInput("the plug-in offers no settings");
    std::size_t nextList = 0;
    for (AnalyzerSettingInterface* ui : dialog.settings->GetInterfaces()) {
        switch (ui->GetType()) {
        case INTERFACE_CHANNEL:
            for (std::size_t i = 0; i < 4; ++i)
                if (std::string(ui->GetTitle()) == kChannelTitles[i])
                    dialog.channels[i] = static_cast<AnalyzerSettingInterfaceChannel*>(ui);
            break;
        case INTERFACE_NUMBER_LIST:
            if (nextList < kModeListCount)
                dialog.lists[nextList++] = static_cast<AnalyzerSettingInterfaceNumberList*>(ui);
            break;
        case INTERFACE_BASE:
            break;
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (dialog.channels[i] == nullptr)
            BadInput(std::string("the plug-in's settings have no channel choice \"") + kChannelTitles[i] +
                     "\"");
    if (nextList < kModeListCount) BadInput("the plug-in's settings have fewer mode lists than expected");
    return dialog;
}

// "1 to 64" for a run of whole numbers, "0, 1" otherwise.
std::string OfferedValues(const AnalyzerSettingInterfaceNumberList& list) {
    const U32 count = list.GetListboxNumbersCount();
    if (count == 0) return "nothing";
    bool run = true;
    for (U32 i = 0; i < count; ++i) {
        const double v = list.GetListboxNumber(i);
        run = run && v == std::floor(v) && (i == 0 || v == list.GetListboxNumber(i - 1) + 1);
    }
    std::ostringstream text;
    if (run && count > 2) {
        text << list.GetListboxNumber(0) << " to " << list.GetListboxNumber(count - 1);
        return text.str();
    }
    for (U32 i = 0; i < count; ++i)
        text << (i == 0 ? "" : i + 1 == count ? " or " : ", ") << list.GetListboxNumber(i);
    return text.str();
}

void Select(AnalyzerSettingInterfaceNumberList& list, double value, const std::string& option) {
    for (U32 i = 0; i < list.GetListboxNumbersCount(); ++i) {
        if (list.GetListboxNumber(i) == value) {
            list.SetNumber(value);
            return;
        }
    }
    std::ostringstream text;
    text << option << " " << value
         << " is not offered by the plug-in; allowed values: " << OfferedValues(list);
    BadInput(text.str());
}

// A settings string is a few hundred bytes: a file far larger is not one
// (a capture given by mistake, /dev/zero), and is refused before it fills
// memory.
constexpr std::size_t kMaxSettingsFile = std::size_t{1} << 20;

std::string ReadSettingsFile(const std::string& path) {
    std::error_code notFound;
    if (std::filesystem::is_directory(path, notFound))
        BadInput("cannot read settings file " + path + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) BadInput("cannot read settings file " + path + ": " + std::strerror(errno));
    std::string text(kMaxSettingsFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) BadInput("cannot read settings file " + path);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxSettingsFile)
        BadInput("settings file " + path +
                 " is larger than 1 MiB: not a settings file (they are a few hundred bytes)");
    // A line feed after the string, as the save command writes it, is a blank
    // the settings string allows.
    return text;
}

std::string& ChoiceOf(ChannelChoice& choice, SpiLine line) {
    switch (line) {
    case SpiLine::Mosi:
        return choice.mosi;
    case SpiLine::Miso:
        return choice.miso;
    case SpiLine::Clock:
        return choice.clock;
    case SpiLine::Enable:
        return choice.enable;
    }
    return choice.mosi;
}

const std::string& ChoiceOf(const ChannelChoice& choice, SpiLine line) {
    return ChoiceOf(const_cast<ChannelChoice&>(choice), line);
}

// A choice that names a channel rather than taking an index or none.
bool IsName(const std::string& choice) {
    return !choice.empty() && AsciiLower(choice) != "none" &&
           choice.find_first_not_of("0123456789") != std::string::npos;
}

} // namespace

void SettingsOptions::Add(CLI::App& command, bool withSettingsFile) {
    command.add_option(
        "--mosi", channels.mosi,
        "Channel of MOSI (master out, slave in): a capture channel's name or index, or 'none'. "
        "Default: the channel with the usual name");
    command.add_option("--miso", channels.miso,
                       "Channel of MISO (master in, slave out): a channel's name or index, or 'none'. "
                       "Default: the channel with the usual name");
    command.add_option("--clock", channels.clock,
                       "Channel of the SPI clock: a channel's name or index; it cannot be 'none'. "
                       "Default: the channel with the usual name");
    command.add_option("--enable", channels.enable,
                       "Channel of the enable (slave select) line: a channel's name or index, or 'none'. "
                       "Default: the channel with the usual name");
    command.add_option("--bits", bits, "Bits per transfer (word width), 1 to 64. Default: 8")->type_name("N");
    command.add_flag("--lsb-first", lsbFirst,
                     "Least significant bit first. Default: most significant bit first");
    command.add_option("--cpol", cpol, "Clock polarity: 0 the clock is low when idle, 1 high. Default: 0")
        ->type_name("0|1");
    command
        .add_option("--cpha", cpha,
                    "Clock phase: 0 data is valid on the clock's leading edge, 1 on its trailing edge. "
                    "Default: 1")
        ->type_name("0|1");
    command
        .add_option("--mode", mode,
                    "SPI mode number, CPOL*2 + CPHA: 0 (CPOL 0, CPHA 0), 1 (0, 1), 2 (1, 0), 3 (1, 1). "
                    "Default: 1. Given with --cpol or --cpha, they must agree")
        ->type_name("0..3");
    command.add_flag("--enable-active-high", enableActiveHigh,
                     "The enable line selects the slave when high. Default: active low");
    if (withSettingsFile)
        command
            .add_option("--settings", settingsFile,
                        "Settings file written by 'vornak settings save'; options given beside it change "
                        "the loaded settings")
            ->type_name("FILE");
}

namespace {

// --mode stands for both polarity and phase; each one also given must agree.
void ResolveMode(const SettingsOptions& o, std::optional<int>& polarity, std::optional<int>& phase) {
    polarity = o.cpol;
    phase = o.cpha;
    if (!o.mode) return;
    const int mode = *o.mode;
    if (mode < 0 || mode > 3)
        BadInput("--mode " + std::to_string(mode) + " is not an SPI mode; allowed values: 0 to 3");
    const int modePolarity = mode / 2, modePhase = mode % 2;
    const std::string meaning = "--mode " + std::to_string(mode) + " means CPOL " +
                                std::to_string(modePolarity) + ", CPHA " + std::to_string(modePhase);
    if (o.cpol && *o.cpol != modePolarity)
        BadInput(meaning + "; it disagrees with --cpol " + std::to_string(*o.cpol));
    if (o.cpha && *o.cpha != modePhase)
        BadInput(meaning + "; it disagrees with --cpha " + std::to_string(*o.cpha));
    polarity = modePolarity;
    phase = modePhase;
}

// A settings file is the plug-in's settings string on its first line, then
// a line "channel OPTION NAME" for each line stored by its name, which the
// settings string cannot hold: it is found in the capture the file is used
// with.
constexpr const char* kNamedLine = "channel ";

ChannelChoice LoadFile(sdkhost::AnalyzerHost& host, const std::string& path) {
    ChannelChoice names;
    if (path.empty()) return names;
    const std::string text = ReadSettingsFile(path);
    const std::size_t end = text.find('\n');
    try {
        host.LoadSettings(text.substr(0, end));
    } catch (const sdkhost::HostError& e) {
        BadInput("settings file " + path + " was refused: " + e.what());
    }
    std::istringstream rest(end == std::string::npos ? "" : text.substr(end + 1));
    std::string line;
    for (int number = 2; std::getline(rest, line); ++number) {
        if (line.empty()) continue;
        const std::string prefix = kNamedLine;
        const std::size_t space = line.find(' ', prefix.size());
        std::string* name = nullptr;
        if (line.compare(0, prefix.size(), prefix) == 0 && space != std::string::npos)
            for (SpiLine l : kLines)
                if (line.compare(prefix.size(), space - prefix.size(), LineOption(l)) == 0)
                    name = &ChoiceOf(names, l);
        if (name == nullptr || space + 1 >= line.size())
            BadInput("settings file " + path + ": line " + std::to_string(number) +
                     ": not \"channel --mosi|--miso|--clock|--enable NAME\"");
        *name = line.substr(space + 1);
    }
    return names;
}

void SelectModes(const SettingsOptions& o, Dialog& dialog) {
    std::optional<int> polarity, phase;
    ResolveMode(o, polarity, phase);
    auto list = [&dialog](ModeList which) -> AnalyzerSettingInterfaceNumberList& {
        return *dialog.lists[static_cast<std::size_t>(which)];
    };
    if (o.lsbFirst) Select(list(ModeList::BitOrder), 1, "--lsb-first");
    if (o.bits) Select(list(ModeList::BitsPerWord), *o.bits, "--bits");
    if (polarity) Select(list(ModeList::ClockIdle), *polarity, o.mode ? "--mode's CPOL" : "--cpol");
    if (phase) Select(list(ModeList::SampleEdge), *phase, o.mode ? "--mode's CPHA" : "--cpha");
    if (o.enableActiveHigh) Select(list(ModeList::EnableLevel), 1, "--enable-active-high");
}

void Confirm(sdkhost::AnalyzerHost& host, const Dialog& dialog) {
    if (!host.SetSettingsFromInterfaces()) {
        const char* why = dialog.settings->GetErrorText();
        BadInput(why != nullptr && *why != '\0' ? why : "the plug-in refused the settings");
    }
}

// The dialog's choices stored as they stand, lines left unassigned included,
// which a dialog cannot confirm but a settings string may hold: the string
// is written in the plug-in's own item order (its tag taken from a string it
// made) and loaded back, so the plug-in checks every value as it would on
// any load.
void StoreAsTheyStand(sdkhost::AnalyzerHost& host, const Dialog& dialog) {
    SimpleArchive made;
    made.SetString(host.SaveSettings().c_str());
    std::string tag;
    made >> tag;
    SimpleArchive archive;
    archive << tag.c_str();
    for (const AnalyzerSettingInterfaceChannel* channel : dialog.channels)
        archive << channel->GetChannel();
    for (const AnalyzerSettingInterfaceNumberList* list : dialog.lists)
        archive << static_cast<U32>(list->GetNumber());
    std::vector<Channel> channels;
    for (const AnalyzerSettingInterfaceChannel* channel : dialog.channels)
        channels.push_back(channel->GetChannel());
    if (AnalyzerHelpers::DoChannelsOverlap(channels.data(), static_cast<U32>(channels.size())))
        BadInput("two lines are on one channel; give each line a channel of its own");
    try {
        host.LoadSettings(archive.GetString());
    } catch (const sdkhost::HostError& e) {
        BadInput(std::string("the plug-in refused the settings: ") + e.what());
    }
}

// The mode options checked against each other first, then the settings
// file loaded, then the dialog as it now stands.
Dialog OpenDialog(const SettingsOptions& o, sdkhost::AnalyzerHost& host, ChannelChoice& fileNames) {
    std::optional<int> polarity, phase;
    ResolveMode(o, polarity, phase);
    fileNames = LoadFile(host, o.settingsFile);
    return FindDialog(host);
}

} // namespace

void SettingsOptions::Apply(sdkhost::AnalyzerHost& host,
                            const std::function<Channel(SpiLine, const std::string&)>& map) const {
    ChannelChoice fileNames;
    Dialog dialog = OpenDialog(*this, host, fileNames);
    // Every line is mapped before any refusal, so that one message tells
    // all the lines that cannot be.
    std::vector<UnmappedLine> unmapped;
    std::vector<Channel> mapped;
    for (std::size_t i = 0; i < 4; ++i) {
        std::string choice = ChoiceOf(channels, kLines[i]);
        if (choice.empty()) choice = ChoiceOf(fileNames, kLines[i]);
        // A line the file leaves unassigned is found by name, as without a file.
        if (!settingsFile.empty() && choice.empty() &&
            dialog.channels[i]->GetChannel() != UNDEFINED_CHANNEL) {
            mapped.push_back(dialog.channels[i]->GetChannel());
            continue;
        }
        Channel channel;
        try {
            channel = map(kLines[i], choice);
        } catch (const UnmappedLine& e) {
            unmapped.push_back(e);
            continue;
        }
        if (channel == UNDEFINED_CHANNEL && !dialog.channels[i]->GetSelectionOfNoneIsAllowed())
            BadInput(std::string("the ") + kChannelTitles[i] +
                     " line cannot be left unassigned; choose it with " + LineOption(kLines[i]));
        dialog.channels[i]->SetChannel(channel);
        mapped.push_back(channel);
    }
    if (!unmapped.empty()) RefuseUnmapped(unmapped, mapped);
    SelectModes(*this, dialog);
    Confirm(host, dialog);
}

ChannelChoice SettingsOptions::Store(sdkhost::AnalyzerHost& host,
                                     const std::function<Channel(SpiLine, const std::string&)>& index) const {
    ChannelChoice names;
    Dialog dialog = OpenDialog(*this, host, names);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& choice = ChoiceOf(channels, kLines[i]);
        if (choice.empty()) continue;
        // A name is kept as a name, the line left for the capture to give.
        const bool named = IsName(choice);
        ChoiceOf(names, kLines[i]) = named ? choice : "";
        dialog.channels[i]->SetChannel(named ? UNDEFINED_CHANNEL : index(kLines[i], choice));
    }
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            if (!ChoiceOf(names, kLines[i]).empty() &&
                AsciiLower(ChoiceOf(names, kLines[i])) == AsciiLower(ChoiceOf(names, kLines[j])))
                BadInput(std::string(LineOption(kLines[i])) + " and " + LineOption(kLines[j]) +
                         " both name '" + ChoiceOf(names, kLines[i]) +
                         "'; give each line a channel of its own");
    SelectModes(*this, dialog);
    // With a data line assigned, or both given as none, the dialog decides as
    // its OK button would; a data line left for the capture's names to find
    // cannot pass it.
    const bool dataLine = dialog.channels[0]->GetChannel() != UNDEFINED_CHANNEL ||
                          dialog.channels[1]->GetChannel() != UNDEFINED_CHANNEL;
    const bool bothNone =
        !channels.mosi.empty() && !channels.miso.empty() && !IsName(channels.mosi) && !IsName(channels.miso);
    if (dataLine || bothNone)
        Confirm(host, dialog);
    else
        StoreAsTheyStand(host, dialog);
    return names;
}

std::string NamedLines(const ChannelChoice& names) {
    std::string text;
    for (SpiLine line : kLines)
        if (!ChoiceOf(names, line).empty())
            text += std::string(kNamedLine) + LineOption(line) + " " + ChoiceOf(names, line) + "\n";
    return text;
}

void ApplySettings(DecodeSession& session, const SettingsOptions& options) {
    const sdkhost::Capture& capture = session.GetCapture();
    options.Apply(session.Host(), [&capture](SpiLine line, const std::string& text) {
        return MapOneChannel(capture, line, text);
    });
    session.CheckChannels(options.settingsFile);
}

} // namespace vornak
