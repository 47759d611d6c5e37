// CSV: a header row of channel names, optionally after a time column, then
// one row per sample or per change. sigrok's export adds ';' comment lines
// with the sample rate and the channel names.
#include <cstring>

#include "host/capture/CaptureError.h"
#include "host/capture/MemoryPlan.h"
#include "host/capture/Readers.h"
#include "host/capture/TimeScale.h"
#include "host/io/Text.h"

namespace vornak {

namespace {

// Thirty decimal digits stay below 10^30, so ParseTime can hold a mantissa and multiply it by ten
// once more before its range check; 64 bits could not.
__extension__ typedef __int128 S128;

// Headers of a first time column, and the power of ten of a second they count.
const struct {
    // Compared with the lower-cased first cell, so an entry with a capital letter would never
    // match.
    const char* header;
    int exponent;
} kTimeColumns[] = {
    {"time", 0},         {"time [s]", 0},      {"time[s]", 0},       {"time (s)", 0},      {"seconds", 0},
    {"time [ms]", -3},   {"milliseconds", -3}, {"time [us]", -6},    {"microseconds", -6}, {"time [ns]", -9},
    {"nanoseconds", -9}, {"time [ps]", -12},   {"picoseconds", -12},
};

constexpr std::size_t kMaxChannels = 4096;
// In femtoseconds, about 4611 seconds either side of zero; ParseTime refuses a larger magnitude.
constexpr S64 kMaxTime = S64{1} << 62;

// The carriage return of a CRLF line goes with the trailing blanks. One pair of quotes is removed
// last, so blanks inside the quotes stay.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// The cells are views into the line and last only as long as its text. Even an empty line gives
// one cell, so mCells[0] exists after each call.
void Split(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    for (;;) {
        const std::size_t comma = line.find(',');
        cells.push_back(Trim(line.substr(0, comma)));
        if (comma == std::string_view::npos) return;
        line.remove_prefix(comma + 1);
    }
}

// A decimal number of 10^exponent seconds, as femtoseconds.
bool ParseTime(std::string_view s, int exponent, S64& fs) {
    // The sign is kept apart so that scaling and rounding work on the magnitude.
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    S128 mantissa = 0;
    // The value is mantissa * 10^scale femtoseconds. For "1.5" in milliseconds, scale starts at
    // 12, the digit after the point lowers it to 11, and 15 * 10^11 is 1.5 ms.
    int scale = 15 + exponent, digits = 0;
    bool point = false;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros before the point must not use up the 30 digits that are kept.
            if (digits == 0 && c == '0' && !point) continue;
            if (digits < 30) {
                mantissa = mantissa * 10 + (c - '0');
                ++digits;
                if (point) --scale;
            } else if (!point) {
                ++scale; // beyond what a time needs: only the magnitude counts
            }
        } else {
            break;
        }
    }
    // A sign alone, a lone point or an empty cell holds no digit and is no number.
    if (i == 0 || (i == 1 && point)) return false;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return false;
        std::string_view e = s.substr(i + 1);
        const bool down = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
        // At most three digits keep the exponent, and the loops below that run on it, short.
        if (e.empty() || e.size() > 3) return false;
        int value = 0;
        for (char c : e) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        scale += down ? -value : value;
    }
    // Checking after each step stops the product long before it could overflow 128 bits.
    for (; scale > 0; --scale) {
        mantissa *= 10;
        if (mantissa > kMaxTime) return false;
    }
    // Only the last digit dropped rounds, half up; the earlier ones are cut. 1.5 fs arrives as 15
    // with scale -1 and gives (15 + 5) / 10 = 2. A mantissa that reaches zero ends the loop early.
    for (; scale < 0 && mantissa != 0; ++scale)
        mantissa = scale == -1 ? (mantissa + 5) / 10 : mantissa / 10;
    if (mantissa > kMaxTime) return false;
    fs = static_cast<S64>(negative ? -mantissa : mantissa);
    return true;
}

bool IsBit(std::string_view s) { return s == "0" || s == "1"; }

// Run drives one pass: ReadRows sends comment lines to Comment, the first other line to Header and
// the rest to Row, then Finish builds the capture from the tracks. The state is never reset, so a
// parser reads one file.
class CsvParser {
  public:
    CsvParser(InputFile& file, const ReadOptions& options) : mFile(file), mOptions(options) {}
    std::shared_ptr<sdkhost::Capture> Run();

  private:
    [[noreturn]] void Fail(const std::string& problem) const {
        CaptureFailure(mFile.Name(), LineWhere(mLine), problem);
    }
    void Comment(std::string_view line);
    void Header();
    void Row();
    void ReadRows(TextRegions& regions);
    std::shared_ptr<sdkhost::Capture> Finish(const TextRegions& regions);
    [[noreturn]] void OverBudget(U64 offset, const sdkhost::TransitionBudgetExceeded& over) const;

    InputFile& mFile;
    const ReadOptions& mOptions;
    U64 mLine = 0;
    // Views into the current region's text, refilled for each row; whatever must outlast the row
    // is copied, as the names are.
    std::vector<std::string_view> mCells;
    std::vector<std::string> mCommentNames;
    // 0 while no comment has given a rate.
    U32 mCommentRate = 0;
    bool mHaveHeader = false;
    int mTimeExponent = 0;
    bool mTimed = false;          // rows are placed by their times
    std::size_t mFirstColumn = 0; // of the channels
    std::vector<std::string> mNames;
    std::vector<LevelTrack> mTracks;
    // Rows stored so far, and the time of the next row when rows are counted.
    U64 mRows = 0;
    S64 mFirstTime = 0;
    // Femtoseconds since mFirstTime when timed, otherwise the number of the last row.
    U64 mLastTime = 0;
    GcdAccumulator mGcd;
};

void CsvParser::Comment(std::string_view line) {
    line = Trim(line.substr(1));
    if (AsciiLower(line.substr(0, 11)) == "samplerate:") {
        std::string problem;
        mCommentRate = ParseRateText(Trim(line.substr(11)), problem);
        if (!problem.empty()) Fail(problem);
    } else if (AsciiLower(line.substr(0, 8)) == "channels") {
        // The names follow "):", as in "Channels (2/8): D0, D1". A line without it is passed over,
        // and a later list replaces an earlier one.
        const std::size_t colon = line.find("):");
        if (colon == std::string_view::npos) return;
        std::string_view names = line.substr(colon + 2);
        mCommentNames.clear();
        for (;;) {
            const std::size_t comma = names.find(',');
            mCommentNames.emplace_back(Trim(names.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            names.remove_prefix(comma + 1);
        }
    }
}

void CsvParser::Header() {
    mHaveHeader = true;
    std::size_t first = 0;
    const std::string lead = AsciiLower(mCells[0]);
    for (const auto& column : kTimeColumns) {
        if (lead == column.header) {
            mTimed = true;
            mTimeExponent = column.exponent;
            first = 1;
        }
    }
    // What the channel cells have in common tells a header from data: all 0 or 1 means there are
    // no names, all "logic" means the names can come from the comments.
    bool allBits = true, allLogic = true;
    S64 ignored = 0;
    bool allNumbers = true;
    for (std::size_t i = first; i < mCells.size(); ++i) {
        allBits = allBits && IsBit(mCells[i]);
        allLogic = allLogic && mCells[i] == "logic";
        allNumbers = allNumbers && ParseTime(mCells[i], 0, ignored);
    }
    if (mCells.size() == first) Fail("wrong header: no channel columns");
    if (mCells.size() - first > kMaxChannels) Fail("more than " + std::to_string(kMaxChannels) + " channels");
    // A first row such as "0.5,1,0" is data with an unlabelled time column, and its values must
    // not become channel names.
    if (!mTimed && allNumbers && !allBits)
        Fail("wrong header: the first row holds numbers, not channel names (e.g. 'Time "
             "[s],MOSI,MISO,CLK,CS')");
    const std::size_t count = mCells.size() - first;
    // Stays 1 even if mTimed is cleared just below, so Row still steps over the time cell it no
    // longer reads.
    mFirstColumn = first;
    // sigrok writes a row per sample, with times in whole units that may be
    // coarser than the sample period: where the rate is known, count rows.
    if (mTimed && allLogic && (mOptions.rate != 0 || mCommentRate != 0)) mTimed = false;
    // Comment names stand in only where the header has none of its own, and only if their number
    // fits the columns.
    const bool commentNames = mCommentNames.size() == count && (allLogic || allBits);
    for (std::size_t i = 0; i < count; ++i) {
        if (commentNames)
            mNames.push_back(mCommentNames[i]);
        else if (allBits)
            mNames.push_back("D" + std::to_string(i));
        else if (mCells[first + i].empty())
            Fail("wrong header: column " + std::to_string(first + i + 1) + " has no name");
        else
            mNames.emplace_back(mCells[first + i]);
    }
    // Row writes into the tracks, so they must exist before the call below.
    mTracks.resize(count);
    if (allBits && first == 0) Row(); // no header row: the first row is data
}

void CsvParser::Row() {
    const std::size_t first = mFirstColumn;
    if (mCells.size() != mNames.size() + first)
        Fail(std::to_string(mCells.size()) + " values, but the header has " +
             std::to_string(mNames.size() + first) + " columns");
    U64 time = mRows;
    if (mTimed) {
        S64 fs = 0;
        if (!ParseTime(mCells[0], mTimeExponent, fs))
            Fail("bad time '" + std::string(mCells[0].substr(0, 40)) + "'");
        if (mRows == 0) mFirstTime = fs;
        // The first test comes before the subtraction is cast to unsigned, where a negative
        // difference would look like a huge time. Equal times are accepted.
        if (fs < mFirstTime || (mRows > 0 && static_cast<U64>(fs - mFirstTime) < mLastTime))
            Fail("time goes backwards: '" + std::string(mCells[0]) + "'");
        time = static_cast<U64>(fs - mFirstTime);
        // Times count from the first row: rows at 2, 5 and 8 ms add 0, 3 and 6 ms. Finish picks
        // the sample scale from the common divisor.
        mGcd.Add(time);
    }
    for (std::size_t i = 0; i < mNames.size(); ++i) {
        const std::string_view v = mCells[first + i];
        // Unknown or floating levels such as x and z, and empty cells, end the read here.
        if (!IsBit(v))
            Fail("column '" + mNames[i] + "': '" + std::string(v.substr(0, 40)) + "' is not 0 or 1");
        mTracks[i].Set(time, v[0] == '1' ? BIT_HIGH : BIT_LOW);
    }
    mLastTime = time;
    ++mRows;
}

// Turns the exhausted transition budget into a failure that reports how far the read came, in
// bytes, and the changes of each channel.
void CsvParser::OverBudget(U64 offset, const sdkhost::TransitionBudgetExceeded& over) const {
    ReadSoFar read;
    read.unit = ReadSoFar::Unit::Bytes;
    read.done = offset;
    read.total = mFile.Size();
    for (std::size_t i = 0; i < mTracks.size(); ++i)
        read.Add(i, mNames[i], mTracks[i].Changes());
    OverMemoryBudget(mFile.Name(), over, read);
}

std::shared_ptr<sdkhost::Capture> CsvParser::Run() {
    TextRegions regions(mFile);
    try {
        // Finish stays inside the try as well, so a budget exceeded while the capture is built is
        // reported the same way.
        ReadRows(regions);
        return Finish(regions);
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        OverBudget(mFile.Consumed(), over);
    }
}

void CsvParser::ReadRows(TextRegions& regions) {
    const char* begin = nullptr;
    const char* end = nullptr;
    while (regions.Next(begin, end)) {
        while (begin < end) {
            const char* newline =
                static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
            // Text without a newline is taken as a line up to the end of the region.
            const char* stop = newline != nullptr ? newline : end;
            const std::string_view line(begin, static_cast<std::size_t>(stop - begin));
            begin = newline != nullptr ? newline + 1 : end;
            // Counted before anything is parsed, blank and comment lines included, so that Fail
            // names the line as an editor shows it.
            ++mLine;
            if (Trim(line).empty()) continue;
            // Only a semicolon in the very first position marks a comment; after a blank it
            // belongs to a cell.
            if (line[0] == ';') {
                Comment(line);
                continue;
            }
            Split(line, mCells);
            if (!mHaveHeader)
                Header();
            else
                Row();
        }
    }
}

std::shared_ptr<sdkhost::Capture> CsvParser::Finish(const TextRegions& regions) {
    // The three checks go from the emptiest file to the fullest, so each message names the first
    // thing that is absent.
    if (mLine == 0) CaptureFailure(mFile.Name(), "", "empty file");
    if (!mHaveHeader) CaptureFailure(mFile.Name(), "", "no header row and no data");
    if (mRows == 0) CaptureFailure(mFile.Name(), "", "no samples: the file has a header but no rows");

    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "csv";
    capture->source = mFile.Name();
    if (regions.LastLineCut()) capture->warnings.push_back(TextRegions::kCutShortWarning);
    capture->lines.resize(mNames.size());
    for (std::size_t i = 0; i < mNames.size(); ++i)
        capture->lines[i].name = mNames[i];
    // A rate from the options wins over the one in the comments.
    const U32 rate = mOptions.rate != 0 ? mOptions.rate : mCommentRate;
    SampleScale scale;
    if (mTimed) {
        scale = ChooseSampleScale(1, mGcd.Value(), rate);
    } else {
        if (rate == 0)
            CaptureFailure(mFile.Name(), "",
                           "no sample rate: the rows have no times; give one with --rate HZ");
        scale.rate = rate;
    }
    FinishTimedCapture(*capture, mTracks, scale, mLastTime);
    if (mTimed && mFirstTime < 0) {
        // Times relative to a trigger: the trigger is where time 0 falls.
        const U64 trigger = scale.SampleOf(static_cast<U64>(-mFirstTime));
        if (trigger < capture->sampleCount) capture->triggerSample = trigger;
    }
    return capture;
}

} // namespace

std::shared_ptr<sdkhost::Capture> ReadCsv(InputFile& file, const ReadOptions& options) {
    return CsvParser(file, options).Run();
}

} // namespace vornak
