/*
 * Finds which capture channel carries each SPI line, or the interrupt line. Without a choice from
 * the user, the channel names are searched for known aliases; with one, the text is taken as
 * "none", a channel name or an index, in that order. A line that cannot be settled raises an
 * `UnmappedLine` that keeps its parts, so several of them can be handed to `RefuseUnmapped` and
 * reported as one message. `IndexChannel` stands apart: it takes plain numbers below a limit and
 * needs no capture.
 */
#include "host/cli/ChannelMap.h"

#include <vector>

#include "host/io/Errors.h"
#include "host/io/Text.h"
#include "host/session/Conversation.h"

namespace vornak {

namespace {

// The names each line goes by, matched without regard to case.
struct LineNames {
    SpiLine line;
    const char* option;
    const char* title;
    // One place more than the longest list, the eight names for ENABLE, so a null ends every list;
    // the loops over the aliases stop there.
    const char* names[9];
};
const LineNames kLineNames[] = {
    {SpiLine::Mosi, "--mosi", "MOSI", {"MOSI", "SDI", "SI", "DIN", "COPI"}},
    {SpiLine::Miso, "--miso", "MISO", {"MISO", "SDO", "SO", "DOUT", "CIPO"}},
    {SpiLine::Clock, "--clock", "CLOCK", {"CLK", "SCK", "SCLK", "CLOCK"}},
    {SpiLine::Enable, "--enable", "ENABLE", {"CS", "SS", "NSS", "NCS", "CSN", "CS#", "EN", "ENABLE"}},
};

// Not an SPI line: the names and the option of the chip's interrupt line.
const LineNames kIrqNames = {SpiLine::Enable, "--irq", "IRQ", {"IRQ", "INT", "IRQ_IN"}};

const LineNames& NamesOf(SpiLine line) {
    for (const LineNames& n : kLineNames)
        if (n.line == line) return n;
    return kLineNames[0];
}

bool IsSeparator(char c) { return c == '_' || c == '-' || c == '.' || c == ' ' || c == ':' || c == '/'; }

enum class Match { None, Affixed, Exact };

// "CLK" is exact; "0_CLK", "rpi_CLK", "spi.clk" and "CLK_0" carry an affix.
Match MatchName(const std::string& lowerName, const std::string& lowerAlias) {
    if (lowerName == lowerAlias) return Match::Exact;
    const std::size_t n = lowerName.size(), a = lowerAlias.size();
    // An affix is a separator and at least one more character, so "CLK_" does not match "CLK".
    // This also keeps the indices below inside the name.
    if (n <= a + 1) return Match::None;
    // For "rpi_clk" the alias starts at index 4 and the separator is at 3. "myclk" fails, as 'y'
    // is no separator.
    if (lowerName.compare(n - a, a, lowerAlias) == 0 && IsSeparator(lowerName[n - a - 1]))
        return Match::Affixed;
    if (lowerName.compare(0, a, lowerAlias) == 0 && IsSeparator(lowerName[a])) return Match::Affixed;
    return Match::None;
}

Match BestMatch(const std::string& name, const LineNames& names) {
    const std::string lower = AsciiLower(name);
    Match best = Match::None;
    for (const char* alias : names.names) {
        if (alias == nullptr) break;
        const Match m = MatchName(lower, AsciiLower(alias));
        if (m == Match::Exact) return m;
        // Keeps looking, since a later alias may fit exactly: "IRQ_IN" is "IRQ" with an affix,
        // then matches the alias "IRQ_IN" itself.
        if (m == Match::Affixed) best = m;
    }
    return best;
}

std::string ChannelList(const sdkhost::Capture& capture) {
    std::string list = "the capture's channels (index name):";
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        list += (i == 0 ? " " : ", ") + std::to_string(i) + " " + capture.lines[i].name;
    return list;
}

std::string Advice(const LineNames& names) {
    std::string advice =
        std::string("use ") + names.option + " NAME or " + names.option + " INDEX to choose one";
    // The interrupt line's entry carries `SpiLine::Enable`, so it gets the "none" advice too.
    if (names.line != SpiLine::Clock)
        advice += std::string(", or ") + names.option + " none to leave " + names.title + " unassigned";
    return advice;
}

[[noreturn]] void MapFailure(const sdkhost::Capture& capture, const LineNames& names,
                             const std::string& problem) {
    // The problem on one line; the channels follow as a note.
    std::string text = problem;
    // Callers end the problem with a full stop, but here more text follows it, so it is trimmed.
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    // The bare problem travels beside the full message, so that `RefuseUnmapped` can put several
    // into one sentence.
    throw UnmappedLine(capture, names.line, text,
                       capture.source + ": cannot map " + names.title + ": " + text + "; " + Advice(names) +
                           "\n" + ChannelList(capture));
}

// A channel name as a shell takes it.
std::string ShellWord(const std::string& word) {
    // Words made of these characters need no quotes. Others, "CS#" among them, go in single
    // quotes, where a quote mark has to close the string, be escaped and open it again: it's
    // becomes 'it'\''s'.
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"
                               "-.:/+,") == std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string NameList(const sdkhost::Capture& capture, const std::vector<U32>& indices) {
    std::string list;
    for (U32 i : indices)
        list += (list.empty() ? "" : ", ") + capture.lines[i].name + " (" + std::to_string(i) + ")";
    return list;
}

Channel ByName(const sdkhost::Capture& capture, const LineNames& names) {
    std::vector<U32> exact, affixed;
    for (U32 i = 0; i < capture.lines.size(); ++i) {
        switch (BestMatch(capture.lines[i].name, names)) {
        case Match::Exact:
            exact.push_back(i);
            break;
        case Match::Affixed:
            affixed.push_back(i);
            break;
        case Match::None:
            break;
        }
    }
    // Affixed names count only when no name is exact: with "CLK" and "0_CLK" present, "CLK" is
    // taken. Two matches of the same rank are refused, not guessed between.
    const std::vector<U32>& found = exact.empty() ? affixed : exact;
    if (found.size() == 1) return sdkhost::CaptureChannel(found[0]);
    if (found.size() > 1)
        MapFailure(capture, names,
                   std::to_string(found.size()) + " channels match: " + NameList(capture, found) + ".");
    std::string aliases;
    for (const char* alias : names.names) {
        if (alias == nullptr) break;
        aliases += (aliases.empty() ? "" : ", ") + std::string(alias);
    }
    MapFailure(capture, names, "no channel is named like " + aliases + ".");
}

Channel ByChoice(const sdkhost::Capture& capture, const LineNames& names, const std::string& text) {
    // Checked ahead of the names, so a channel that is itself called "none" has to be chosen by
    // index.
    if (AsciiLower(text) == "none") {
        if (names.line == SpiLine::Clock) MapFailure(capture, names, "the clock line cannot be unassigned.");
        return UNDEFINED_CHANNEL;
    }
    // The exact spelling is tried first. With channels "cs" and "CS", the text "cs" finds one,
    // while "Cs" matches both in the second pass and is refused.
    for (bool anyCase : {false, true}) {
        std::vector<U32> found;
        for (U32 i = 0; i < capture.lines.size(); ++i)
            if (anyCase ? AsciiLower(capture.lines[i].name) == AsciiLower(text)
                        : capture.lines[i].name == text)
                found.push_back(i);
        if (found.size() == 1) return sdkhost::CaptureChannel(found[0]);
        if (found.size() > 1)
            MapFailure(capture, names,
                       std::to_string(found.size()) + " channels are named '" + text +
                           "': " + NameList(capture, found) + "; choose one by index.");
    }
    // Names have been tried by now, so a channel named "3" wins over the channel at index 3. Nine
    // digits at most keep the number within 32 bits, and `stoul` from overflowing.
    if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long index = std::stoul(text);
        if (index < capture.lines.size()) return sdkhost::CaptureChannel(static_cast<U32>(index));
        MapFailure(capture, names,
                   "there is no channel " + text + "; the capture has " +
                       std::to_string(capture.lines.size()) + ".");
    }
    MapFailure(capture, names, "there is no channel named '" + text + "'.");
}

} // namespace

Channel MapOneChannel(const sdkhost::Capture& capture, SpiLine line, const std::string& text) {
    const LineNames& names = NamesOf(line);
    return text.empty() ? ByName(capture, names) : ByChoice(capture, names, text);
}

Channel MapIrqChannel(const sdkhost::Capture& capture, const std::string& text) {
    return text.empty() ? ByName(capture, kIrqNames) : ByChoice(capture, kIrqNames, text);
}

std::vector<U64> IrqEdges(const sdkhost::Capture& capture, const std::string& text) {
    const Channel irq = MapIrqChannel(capture, text);
    // An unassigned line yields no edges; the test has to precede the lookup, as there is no
    // channel to index.
    if (irq == UNDEFINED_CHANNEL) return {};
    return RisingEdges(capture.lines[irq.mChannelIndex]);
}

const char* LineOption(SpiLine line) { return NamesOf(line).option; }

// Needs at least one entry in `unmapped`. A single one is thrown as it is, with its own advice;
// several are merged into one message with a sample command line. The capture is taken from the
// first entry, so all of them should concern the same capture.
void RefuseUnmapped(const std::vector<UnmappedLine>& unmapped, const std::vector<Channel>& mapped) {
    if (unmapped.size() == 1) throw unmapped.front();
    const sdkhost::Capture& capture = unmapped.front().Capture();
    std::vector<bool> taken(capture.lines.size(), false);
    // Channels already given to a line are not proposed again. Unassigned lines take up none.
    for (const Channel& c : mapped)
        if (c != UNDEFINED_CHANNEL && c.mChannelIndex < taken.size()) taken[c.mChannelIndex] = true;
    std::string problems, options;
    for (std::size_t i = 0; i < unmapped.size(); ++i) {
        const LineNames& names = NamesOf(unmapped[i].Line());
        // Three problems read "A, B and C": nothing before the first, " and " before the last, a
        // comma before those between.
        problems += std::string(i == 0                     ? ""
                                : i + 1 == unmapped.size() ? " and "
                                                           : ", ") +
                    names.title + " (" + unmapped[i].Problem() + ")";
        std::size_t free = 0;
        // Proposes the first free channel and then marks it, so the next line gets another. With
        // four channels, 0 taken and two lines open, the example names channels 1 and 2; once none
        // is free it says "none".
        while (free < taken.size() && taken[free])
            ++free;
        std::string choice = "none";
        if (free < taken.size()) {
            taken[free] = true;
            choice = ShellWord(capture.lines[free].name);
        }
        options += std::string(i == 0 ? "" : " ") + names.option + " " + choice;
    }
    BadInput(capture.source + ": cannot map " + problems + "; name the lines, for example " + options +
             " (the capture's channels in order: check which line is which)\n" + ChannelList(capture));
}

Channel IndexChannel(SpiLine line, const std::string& text, U32 limit, const std::string& rule) {
    if (AsciiLower(text) == "none") return UNDEFINED_CHANNEL;
    const bool digits =
        !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    // Text that is no number becomes `limit` itself, so the one check below refuses it together
    // with indices that are too large. A limit of 8 accepts 0 to 7.
    const unsigned long index = digits ? std::stoul(text) : limit;
    if (index >= limit) BadInput(std::string(LineOption(line)) + " " + text + ": " + rule);
    return sdkhost::CaptureChannel(static_cast<U32>(index));
}

} // namespace vornak
