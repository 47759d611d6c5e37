/*
 * Turns the text of a range option into a sample number, and cuts a capture down to a range in
 * place. CapturePoint tries the s: form first, then a time counted from the trigger, and throws
 * through BadPoint when neither fits. RestrictCapture does not check its bounds itself.
 */
#include "host/capture/CaptureRange.h"
#include "host/capture/CaptureError.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/io/Errors.h"

namespace vornak {

namespace {

struct Unit {
    const char* suffix;
    double seconds;
};
// Longest suffix first, so that "ms" is not read as "s".
constexpr Unit kUnits[] = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};

[[noreturn]] void BadPoint(const char* option, const std::string& text, const std::string& why) {
    CaptureFailure(std::string(option) + " " + text + ": " + why);
}

bool EndsWith(const std::string& text, const char* end) {
    const std::string tail = end;
    // Strictly longer, so a unit with no number before it does not match.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

U64 CapturePoint(const std::string& text, const sdkhost::Capture& capture, U64 trigger, const char* option) {
    const U64 length = capture.sampleCount;
    const std::string range = "the capture has samples 0 to " + std::to_string(length);
    if (text.rfind("s:", 0) == 0) {
        const std::string digits = text.substr(2);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            BadPoint(option, text, "a sample number is s: and digits, e.g. s:123456");
        // strtoull gives its largest value on overflow, which the length check then refuses.
        const U64 sample = std::strtoull(digits.c_str(), nullptr, 10);
        if (sample > length) BadPoint(option, text, "past the end; " + range);
        return sample;
    }
    for (const Unit& unit : kUnits) {
        if (!EndsWith(text, unit.suffix)) continue;
        const std::string number = text.substr(0, text.size() - std::string(unit.suffix).size());
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        // All the text before the unit must be one finite number; inf, nan or stray letters lead
        // to the usage message at the end.
        if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(value)) break;
        // Rounded to the nearest sample, from the trigger.
        const double offset = std::nearbyint(value * unit.seconds * capture.sampleRate);
        // At 1 MHz with the trigger at sample 1000, -3us is an offset of -3 and gives sample 997.
        const double sample = static_cast<double>(trigger) + offset;
        if (sample < 0 || sample > static_cast<double>(length))
            BadPoint(option, text,
                     "outside the capture (" + range + ", the trigger at sample " + std::to_string(trigger) +
                         ")");
        return static_cast<U64>(sample);
    }
    BadPoint(option, text,
             "give a time with its unit (12.5ms, -3us, 2s, 150ns) from the trigger, or a sample "
             "number as s:123456");
}

void RestrictCapture(sdkhost::Capture& capture, U64 first, U64 end) {
    for (sdkhost::CaptureLine& line : capture.lines) {
        auto& t = line.transitions;
        // The level at `first` holds from sample 0 on.
        if (t.UpperBound(first) % 2 == 1) line.initial = Invert(line.initial);
        // Comes after the level is taken, which counts transitions dropped here. A change at first
        // itself is already in the new initial level; keeping it would flip the line twice.
        t.KeepRange(first + 1, end);
    }
    capture.sampleCount = end;
}

} // namespace vornak
