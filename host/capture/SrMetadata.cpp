/*
 * Parses the INI text of a session's metadata into an SrMetadata. Run walks the lines, tracks
 * whether it is inside [device 1] and hands that section's pairs to Entry, which stores them or
 * fails with the current line number. Checks that need more than one key, such as probe numbers
 * against the sample width, wait until the text is used up, since the keys may come in any order.
 * Run moves the result out of the parser, so a parser serves for one text.
 */
#include "host/capture/SrMetadata.h"
#include "host/capture/CaptureError.h"

#include <algorithm>

#include "host/capture/TimeScale.h"
#include "host/io/InputFile.h"

namespace vornak {

namespace {

// Matches the widest sample, 8 bytes, so bit numbers stay within 0 to 63.
constexpr unsigned kMaxProbes = 64;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseCount(std::string_view s, U64& value) {
    // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits.
    if (s.empty() || s.size() > 18) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

class MetadataParser {
  public:
    MetadataParser(const std::string& file) : mFile(file) {}
    SrMetadata Run(std::string_view text);

  private:
    [[noreturn]] void Fail(const std::string& problem) const {
        CaptureFailure(mFile, "metadata line " + std::to_string(mLine), problem);
    }
    // The limits passed in are at most 65536, so narrowing to unsigned loses nothing. Zero passes
    // here; Entry rejects it where it makes no sense.
    unsigned Count(std::string_view key, std::string_view value, U64 limit) const {
        U64 n = 0;
        if (!ParseCount(value, n) || n > limit)
            Fail("'" + std::string(key) + "' must be a number up to " + std::to_string(limit) + ", not '" +
                 std::string(value) + "'");
        return static_cast<unsigned>(n);
    }
    void Entry(std::string_view key, std::string_view value);

    const std::string& mFile;
    SrMetadata mMeta;
    // Blank lines and comments count too, so a message points at the line an editor shows.
    U64 mLine = 0;
    bool mInDevice = false;
    bool mSawDevice = false;
    // Tells a given unitsize from a missing one, which Run works out from the probe total.
    bool mSawUnitSize = false;
};

SrMetadata MetadataParser::Run(std::string_view text) {
    while (!text.empty()) {
        ++mLine;
        // Without a newline find gives npos, and substr then takes the rest, so an unterminated
        // last line is read as well.
        const std::size_t newline = text.find('\n');
        const std::string_view line = Trim(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') Fail("unclosed section name '" + std::string(line) + "'");
            const std::string_view section = line.substr(1, line.size() - 2);
            mInDevice = section == "device 1";
            if (mInDevice) mSawDevice = true;
            if (!mInDevice && section != "global" && section.substr(0, 7) == "device ")
                mMeta.warnings.push_back("only the first device of the session is read");
            continue;
        }
        // The first equals sign splits the pair, so a value may hold more of them. Lines outside
        // [device 1] need one too, though their pairs are dropped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) Fail("expected 'key=value', found '" + std::string(line) + "'");
        if (mInDevice) Entry(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    mLine = 0;
    if (!mSawDevice) CaptureFailure(mFile, "metadata", "no [device 1] section");
    // Rounds the probe total up to whole bytes: 8 probes give 1, 9 give 2, and a missing total
    // counts as one probe.
    if (!mSawUnitSize) mMeta.unitSize = (std::max(mMeta.totalProbes, 1u) + 7) / 8;
    if (mMeta.unitSize == 0) CaptureFailure(mFile, "metadata", "unitsize is 0");
    // Sorting puts equal bit numbers side by side, so comparing neighbours finds doubles. It also
    // gives the bit order that readers of probes rely on.
    std::sort(mMeta.probes.begin(), mMeta.probes.end());
    for (std::size_t i = 0; i < mMeta.probes.size(); ++i) {
        if (i > 0 && mMeta.probes[i].first == mMeta.probes[i - 1].first)
            CaptureFailure(mFile, "metadata",
                           "probe" + std::to_string(mMeta.probes[i].first + 1) + " is named twice");
        if (mMeta.probes[i].first >= 8 * mMeta.unitSize)
            CaptureFailure(mFile, "metadata",
                           "probe" + std::to_string(mMeta.probes[i].first + 1) + " is outside the " +
                               std::to_string(mMeta.unitSize) + "-byte samples");
    }
    if (mMeta.probes.empty()) CaptureFailure(mFile, "metadata", "no channels: no probe is named");
    // mMeta is a member, so a plain return would copy it.
    return std::move(mMeta);
}

void MetadataParser::Entry(std::string_view key, std::string_view value) {
    if (key == "samplerate") {
        std::string problem;
        mMeta.sampleRate = ParseRateText(value, problem);
        if (!problem.empty()) Fail(problem);
    } else if (key == "unitsize") {
        mMeta.unitSize = Count(key, value, 8);
        mSawUnitSize = true;
        if (mMeta.unitSize == 0) Fail("unitsize is 0");
    } else if (key == "total probes") {
        mMeta.totalProbes = Count(key, value, kMaxProbes);
    } else if (key == "total analog") {
        mMeta.totalAnalog = Count(key, value, 1u << 16);
        if (mMeta.totalAnalog != 0) mMeta.warnings.push_back("analog channels are left out");
    } else if (key == "capturefile") {
        if (value.empty()) Fail("capturefile is empty");
        mMeta.captureFile = std::string(value);
    } else if (key == "trigger") {
        U64 sample = 0;
        if (ParseCount(value, sample))
            mMeta.triggerSample = sample;
        else
            mMeta.warnings.push_back("trigger '" + std::string(value) + "' is not a sample number; ignored");
    } else if (key.substr(0, 5) == "probe" && key.size() > 5) {
        // "probe3" names bit 2. Whatever follows "probe" must be a number, so a key such as
        // "probes" fails instead of being passed over like other unknown keys.
        const unsigned probe = Count(key, key.substr(5), kMaxProbes);
        if (probe == 0) Fail("probe numbers start at 1");
        if (value.empty()) Fail(std::string(key) + " has no name");
        mMeta.probes.emplace_back(probe - 1, std::string(value));
    }
}

} // namespace

SrMetadata ParseSrMetadata(std::string_view text, const std::string& file) {
    return MetadataParser(file).Run(text);
}

} // namespace vornak
