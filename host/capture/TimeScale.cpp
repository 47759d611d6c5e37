/*
 * Turns times counted in a file's own unit into sample numbers at a rate that fits 32 bits.
 * ChooseSampleScale picks the rate and the fraction that SampleOf applies. FinishTimedCapture then
 * uses that scale to set the capture's length and to move the level tracks into its lines, and
 * adds a warning about what was rounded. The functions for rate text stand apart: one prints a
 * rate for messages, the other parses one.
 */
#include "host/capture/TimeScale.h"
#include "host/capture/CaptureError.h"

#include <new>

#include "host/capture/EdgeScanner.h"
#include "host/io/Errors.h"
#include "host/io/InputFile.h"

namespace vornak {

namespace {

// The largest power-of-ten rate a 32-bit rate field holds.
constexpr U32 kFallbackRate = 1000000000u;

// Euclid's method in 128 bits, since a time multiplied by its unit in femtoseconds can pass 64.
U128 Gcd128(U128 a, U128 b) {
    while (b != 0) {
        const U128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Lowest terms turn a unit equal to the sample period into 1/1, which SampleOf and MoveInto take
// as a shortcut.
SampleScale Reduced(U32 rate, U128 numerator, U128 denominator) {
    const U128 g = Gcd128(numerator, denominator);
    SampleScale s;
    s.rate = rate;
    s.numerator = static_cast<U64>(numerator / g);
    s.denominator = static_cast<U64>(denominator / g);
    return s;
}

// The rate fixed from outside: every time is rounded to it.
SampleScale AtRate(U64 unitFs, U64 gcdOfTimes, U32 rate) {
    // A time t is t * unitFs * rate / 10^15 samples: units of 1 ns at 500 MHz reduce to 1/2.
    SampleScale s = Reduced(rate, static_cast<U128>(unitFs) * rate, kFemtosecondsPerSecond);
    // The fraction is in lowest terms, so the times are whole samples just when the denominator
    // divides their common divisor: at 1/2 a divisor of 4 is exact, 3 is not.
    s.exact = gcdOfTimes % s.denominator == 0;
    return s;
}

} // namespace

U64 Gcd(U64 a, U64 b) {
    while (b != 0) {
        const U64 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

U64 SampleScale::SampleOf(U64 time) const {
    if (numerator == 1 && denominator == 1) return time;
    U128 product = static_cast<U128>(time) * numerator;
    // Adding half the denominator rounds to the nearest sample: 3 units at 1/2 give (3 + 1) / 2 =
    // 2.
    if (!exact) product += denominator / 2;
    const U128 sample = product / denominator;
    // Too large a result is held at the top value, which FinishTimedCapture takes as a sign that
    // the capture is too long.
    return sample > ~U64{0} ? ~U64{0} : static_cast<U64>(sample);
}

// True when one unit can be one sample: 1 ns gives 1 GHz and fits, 100 ps would need 10 GHz and
// does not.
bool UnitRateFits(U64 unitFs) {
    return unitFs != 0 && unitFs <= kFemtosecondsPerSecond && kFemtosecondsPerSecond % unitFs == 0 &&
           kFemtosecondsPerSecond / unitFs <= kMaxSampleRate;
}

// Tries the forced rate, then one sample per unit, then the lowest rate that puts the times on
// whole samples, and last 1 GHz with rounding.
SampleScale ChooseSampleScale(U64 unitFs, U64 gcdOfTimes, U32 forcedRate) {
    if (forcedRate != 0) return AtRate(unitFs, gcdOfTimes, forcedRate);
    if (UnitRateFits(unitFs)) return Reduced(static_cast<U32>(kFemtosecondsPerSecond / unitFs), 1, 1);

    // The coarsest sample period that divides every time and one second.
    const U128 commonFs = gcdOfTimes == 0
                              ? U128{kFemtosecondsPerSecond}
                              : Gcd128(static_cast<U128>(gcdOfTimes) * unitFs, kFemtosecondsPerSecond);
    // Times in units of 1 ps with a common divisor of 2500 share 2500000 fs, which gives 400 MHz
    // and a scale of 1/2500. Without times the period is one second, so the rate is 1 Hz.
    const U128 exactRate = kFemtosecondsPerSecond / commonFs;
    if (exactRate <= kMaxSampleRate) return Reduced(static_cast<U32>(exactRate), unitFs, commonFs);

    SampleScale s = AtRate(unitFs, gcdOfTimes, kFallbackRate);
    s.roundingNote = "the times need a sample rate above 4294967295 Hz; read at 1 GHz, times rounded to the "
                     "nearest nanosecond";
    return s;
}

void LevelTrack::MoveInto(sdkhost::CaptureLine& line, const SampleScale& scale, U64& rounded, U64& vanished) {
    line.initial = mInitial;
    if (scale.numerator == 1 && scale.denominator == 1) {
        line.transitions = std::move(mTimes);
        return;
    }
    sdkhost::TransitionList& t = line.transitions;
    t.clear();
    for (U64 time : mTimes) {
        if (!scale.exact && static_cast<U128>(time) * scale.numerator % scale.denominator != 0) ++rounded;
        const U64 sample = scale.SampleOf(time);
        // Scaling can bring changes onto sample 0 or onto one another. A change at 0 goes into the
        // starting level, and two on one sample cancel: at 1/10, times 12 and 14 both become 1.
        if (sample == 0) {
            line.initial = Invert(line.initial);
            ++vanished;
        } else if (!t.empty() && t.back() == sample) {
            t.pop_back();
            ++vanished;
        } else {
            t.push_back(sample);
        }
    }
    mTimes.clear();
}

void FinishTimedCapture(sdkhost::Capture& capture, std::vector<LevelTrack>& tracks, const SampleScale& scale,
                        U64 lastTime, bool lastTimeEnds) {
    // Refusing the top value also keeps lastSample + 1 below from wrapping to 0.
    const U64 lastSample = scale.SampleOf(lastTime);
    if (lastSample == ~U64{0})
        CaptureFailure(capture.source, "", "the capture is too long for 64-bit sample numbers");
    // Worked out before MoveInto, which takes the times out of the tracks.
    bool changeAtTheEnd = false;
    for (const LevelTrack& track : tracks)
        changeAtTheEnd =
            changeAtTheEnd || (track.Changes() != 0 && scale.SampleOf(track.LastChange()) >= lastSample);
    capture.sampleRate = scale.rate;
    // An end mark at sample 100 gives 100 samples, 0 to 99. A change on sample 100 must still lie
    // inside the capture, so the count is then 101, and an end at 0 still leaves one sample.
    capture.sampleCount = lastTimeEnds && lastSample != 0 && !changeAtTheEnd ? lastSample : lastSample + 1;
    U64 rounded = 0, vanished = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i].MoveInto(capture.lines[i], scale, rounded, vanished);
    if (!scale.exact) {
        std::string note = scale.roundingNote.empty()
                               ? "times are not whole samples at " + RateText(scale.rate) + "; rounded"
                               : scale.roundingNote;
        note += " (" + std::to_string(rounded) + " changes moved";
        if (vanished != 0) note += ", " + std::to_string(vanished) + " changes merged into a neighbour";
        capture.warnings.push_back(note + ")");
    }
}

// Takes the largest unit that divides the rate evenly, so 1500000 reads "1500 kHz".
std::string RateText(U32 rate) {
    static const struct {
        U32 factor;
        const char* unit;
    } kUnits[] = {{1000000000u, " GHz"}, {1000000u, " MHz"}, {1000u, " kHz"}};
    for (const auto& u : kUnits)
        if (rate >= u.factor && rate % u.factor == 0) return std::to_string(rate / u.factor) + u.unit;
    return std::to_string(rate) + " Hz";
}

U32 ParseRateText(std::string_view text, std::string& problem) {
    static const struct {
        const char* unit;
        unsigned exponent;
    } kRateUnits[] = {{"", 0}, {"hz", 0}, {"khz", 3}, {"mhz", 6}, {"ghz", 9}};
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t') compact += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::size_t i = 0;
    // The digits are gathered as if there were no point, and fraction counts those behind it: "2.5
    // MHz" gives 25 and 1, and five more zeros make 2500000. With 20 digits at most, even nine
    // added zeros fit 128 bits; a 21st digit lands in the unit text and matches no unit.
    U128 mantissa = 0;
    unsigned fraction = 0, digits = 0;
    bool point = false;
    for (; i < compact.size(); ++i) {
        const char c = compact[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && digits < 20) {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            if (point) ++fraction;
        } else {
            break;
        }
    }
    const std::string unit = compact.substr(i);
    for (const auto& u : kRateUnits) {
        if (digits == 0 || unit != u.unit) continue;
        U128 rate = mantissa;
        for (unsigned e = fraction; e < u.exponent; ++e)
            rate *= 10;
        // Decimals beyond what the unit covers must be zeros: "2.0 Hz" passes, "1.5 Hz" does not.
        for (unsigned e = u.exponent; e < fraction; ++e) {
            if (rate % 10 != 0) {
                problem = "'" + std::string(text) + "' is not a whole number of Hz";
                return 0;
            }
            rate /= 10;
        }
        if (rate == 0 || rate > kMaxSampleRate) {
            problem = "sample rate '" + std::string(text) + "' is outside 1 Hz to 4294967295 Hz";
            return 0;
        }
        problem.clear();
        return static_cast<U32>(rate);
    }
    problem = "'" + std::string(text) + "' is not a sample rate";
    return 0;
}

} // namespace vornak
