/*
 * Turns numbers into text and sizes back into numbers, with no shared state. SizeText and
 * ParseSize both count in steps of 1024.
 */
#include "host/io/Text.h"

#include <algorithm>
#include <cstdio>

namespace vornak {

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Hex(U64 value, unsigned digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    unsigned width = 1;
    // Stops at 16 digits, since a shift by 64 bits is undefined. 0x1A2 needs three, and with
    // digits at 4 it reads 0x01A2; zero still gets one digit.
    while (width < 16 && (value >> (4 * width)) != 0)
        ++width;
    if (digits > width) width = digits;
    std::string out = "0x";
    for (unsigned i = width; i-- > 0;)
        out += i < 16 ? kDigits[(value >> (4 * i)) & 0xF] : '0';
    return out;
}

namespace {

const struct {
    const char* name;
    unsigned shift;
} kSizeUnits[] = {{"", 0}, {"k", 10}, {"m", 20}, {"g", 30}, {"t", 40}};

} // namespace

std::string SizeText(U64 bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static const char* const kNames[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // From 1023.95 on the next unit is taken: 1048575 bytes are 1023.999 KiB and read 1.0 MiB.
    while (value >= 1023.95 && unit + 1 < sizeof kNames / sizeof kNames[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Whole numbers stay whole: a budget given as 64M reads back as 64 MiB.
    if (value == static_cast<double>(static_cast<U64>(value)) || value >= 100)
        std::snprintf(text, sizeof text, "%.0f %s", value, kNames[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kNames[unit]);
    return text;
}

bool ParseSize(std::string_view text, U64& bytes) {
    std::string compact = AsciiLower(text);
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    std::size_t i = 0;
    U64 whole = 0, fraction = 0, scale = 1;
    bool digits = false, point = false;
    for (; i < compact.size(); ++i) {
        const char c = compact[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!point) {
                // Refuses before whole * 10 + 9 could overflow 64 bits.
                if (whole > (~U64{0} - 9) / 10) return false;
                whole = whole * 10 + static_cast<U64>(c - '0');
            } else if (scale < 1000000000) {
                // Nine digits after the point count; further ones are read and dropped, which
                // keeps fraction and scale small.
                fraction = fraction * 10 + static_cast<U64>(c - '0');
                scale *= 10;
            }
        } else {
            break;
        }
    }
    if (!digits) return false;
    std::string unit = compact.substr(i);
    // Dropping "b" and then "i" makes "kib", "kb" and "k" the same unit. The length checks keep a
    // lone "b", which means bytes, and a lone "i", which matches no unit.
    if (unit.size() > 1 && unit.back() == 'b') unit.pop_back();
    if (unit.size() > 1 && unit.back() == 'i') unit.pop_back();
    if (unit == "b") unit.clear();
    for (const auto& u : kSizeUnits) {
        if (unit != u.name) continue;
        // A larger whole would lose its high bits in the shift.
        if (u.shift != 0 && whole > (~U64{0} >> u.shift)) return false;
        const double part = static_cast<double>(fraction) / static_cast<double>(scale);
        // For "1.5m" whole is 1, fraction 5 and scale 10: 1048576 + 524288 = 1572864 bytes.
        bytes = (whole << u.shift) + static_cast<U64>(part * static_cast<double>(U64{1} << u.shift));
        // A size that comes to zero is refused, such as "0", or "0.5" without a unit, which is cut
        // down to 0; bytes is already overwritten by then.
        return bytes != 0;
    }
    return false;
}

} // namespace vornak
