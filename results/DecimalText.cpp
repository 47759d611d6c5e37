#include "results/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace decimal_text {

namespace {

__extension__ typedef unsigned __int128 U128;

// Up to ten decimals the scaled mantissa stays below 2^87, so shifting it
// by up to 40 more bits still fits; larger values, more decimals, infinities
// and NaNs go to printf itself.
constexpr unsigned kMaxDecimals = 10;
constexpr int kMaxLeftShift = 40;
constexpr U64 kPow10[kMaxDecimals + 1] = {1,       10,       100,       1000,       10000,      100000,
                                          1000000, 10000000, 100000000, 1000000000, 10000000000};

void AppendWithPrintf(std::string& out, double value, unsigned decimals, unsigned minWidth) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(minWidth), static_cast<int>(decimals),
                  value);
    out += buffer;
}

// The digits of a whole number, most significant first, into the end of
// `buffer`; returns where they start.
char* WholeDigits(U128 value, char* end) {
    char* p = end;
    while (value > ~U64{0}) {
        *--p = static_cast<char>('0' + static_cast<unsigned>(value % 10));
        value /= 10;
    }
    U64 small = static_cast<U64>(value);
    do {
        *--p = static_cast<char>('0' + small % 10);
        small /= 10;
    } while (small != 0);
    return p;
}

} // namespace

void AppendFixed(std::string& out, double value, unsigned decimals, unsigned minWidth) {
    if (!std::isfinite(value) || decimals > kMaxDecimals)
        return AppendWithPrintf(out, value, decimals, minWidth);
    U64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const unsigned biased = static_cast<unsigned>((bits >> 52) & 0x7FF);
    U64 mantissa = bits & ((U64{1} << 52) - 1);
    int exponent = -1074; // value = mantissa * 2^exponent
    if (biased != 0) {
        mantissa |= U64{1} << 52;
        exponent = static_cast<int>(biased) - 1075;
    }
    if (exponent > kMaxLeftShift) return AppendWithPrintf(out, value, decimals, minWidth);

    // The value in units of the last decimal, rounded half to even.
    const U128 scaled = static_cast<U128>(mantissa) * kPow10[decimals];
    U128 units = 0;
    if (exponent >= 0) {
        units = scaled << exponent;
    } else if (exponent > -128) {
        const unsigned shift = static_cast<unsigned>(-exponent);
        units = scaled >> shift;
        const U128 rest = scaled & ((U128{1} << shift) - 1);
        const U128 half = U128{1} << (shift - 1);
        if (rest > half || (rest == half && (units & 1) != 0)) ++units;
    } // else below half a unit: zero

    char text[64];
    char* const end = text + sizeof text;
    char* p = end;
    U128 whole = units;
    if (decimals > 0) {
        U64 fraction = static_cast<U64>(units % kPow10[decimals]);
        whole = units / kPow10[decimals];
        for (unsigned i = 0; i < decimals; ++i) {
            *--p = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        *--p = '.';
    }
    p = WholeDigits(whole, p);
    if (negative) *--p = '-';
    const std::size_t length = static_cast<std::size_t>(end - p);
    if (length < minWidth) out.append(minWidth - length, ' ');
    out.append(p, length);
}

void AppendHex(std::string& out, U64 value, unsigned minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[16];
    unsigned n = 0;
    do {
        text[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (n < minDigits) out.append(minDigits - n, '0');
    while (n > 0)
        out += text[--n];
}

} // namespace decimal_text
