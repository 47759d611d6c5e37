// Number and time strings, channel checks, simulation timing, assertions.
#include "AnalyzerHelpers.h"

#include <cstring>
#include <string>

namespace {

// 128-bit products keep the scaling exact for every 64-bit sample number.
__extension__ typedef unsigned __int128 U128;

constexpr char kDigits[] = "0123456789ABCDEF";

// Copies as much of the text as fits and always terminates.
void Put(const char* text, std::size_t length, char* out, U32 capacity) {
    if (out == nullptr || capacity == 0) return;
    const std::size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void Put(const std::string& text, char* out, U32 capacity) { Put(text.data(), text.size(), out, capacity); }

// "0x" and a digit per four bits, into `text` (room for 18 characters).
std::size_t HexChars(U64 number, U32 bits, char* text) {
    std::size_t n = 0;
    text[n++] = '0';
    text[n++] = 'x';
    for (U32 digit = (bits + 3) / 4; digit-- > 0;)
        text[n++] = kDigits[(number >> (4 * digit)) & 0xF];
    return n;
}

std::string Hex(U64 number, U32 bits) {
    char text[20];
    return std::string(text, HexChars(number, bits, text));
}

// Decimal digits of a whole number, written backwards from `end`.
char* DecimalChars(U64 number, char* end) {
    do {
        *--end = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    return end;
}

std::string BinaryText(U64 number, U32 bits) {
    std::string text = "0b";
    for (U32 bit = bits; bit-- > 0;)
        text += ((number >> bit) & 1) != 0 ? '1' : '0';
    return text;
}

// Printable 7-bit values are themselves; other byte values are escaped as
// \xHH; values wider than a byte show their hexadecimal form in brackets.
std::string Ascii(U64 number, U32 bits) {
    if (number >= 0x20 && number <= 0x7E) return std::string(1, static_cast<char>(number));
    if (number <= 0xFF) return std::string("\\x") + kDigits[(number >> 4) & 0xF] + kDigits[number & 0xF];
    return "[" + Hex(number, bits) + "]";
}

} // namespace

void AnalyzerHelpers::GetNumberString(U64 number, DisplayBase display_base, U32 num_data_bits,
                                      char* result_string, U32 result_string_max_length) {
    const U32 bits = num_data_bits == 0 || num_data_bits > 64 ? 64 : num_data_bits;
    if (bits < 64) number &= (U64{1} << bits) - 1;
    // Exports ask for a number string per row: the usual base skips the
    // string building.
    if (display_base == Hexadecimal) {
        char text[20];
        Put(text, HexChars(number, bits, text), result_string, result_string_max_length);
        return;
    }
    std::string text;
    switch (display_base) {
    case Binary:
        text = BinaryText(number, bits);
        break;
    case Decimal:
        text = std::to_string(number);
        break;
    case Hexadecimal:
        text = Hex(number, bits);
        break;
    case ASCII:
        text = Ascii(number, bits);
        break;
    case AsciiHex:
        text = Ascii(number, bits) + " (" + Hex(number, bits) + ")";
        break;
    }
    // A base outside the enumeration (it has a fixed underlying type) shows
    // as hexadecimal rather than as nothing.
    if (text.empty()) text = Hex(number, bits);
    Put(text, result_string, result_string_max_length);
}

void AnalyzerHelpers::GetTimeString(U64 sample, U64 trigger_sample, U32 sample_rate_hz, char* result_string,
                                    U32 result_string_max_length) {
    if (sample_rate_hz == 0) {
        Put("0", result_string, result_string_max_length);
        return;
    }
    const bool negative = sample < trigger_sample;
    const U64 distance = negative ? trigger_sample - sample : sample - trigger_sample;
    // As many decimals as it takes to tell two neighbouring samples apart.
    U32 decimals = 1;
    U64 scale = 10;
    while (scale < sample_rate_hz) {
        scale *= 10;
        ++decimals;
    }
    const U64 seconds = distance / sample_rate_hz;
    const U64 rest = distance % sample_rate_hz;
    // rest * scale needs more than 64 bits only for rates above 10^9 Hz.
    U64 fraction =
        scale <= (U64{1} << 32)
            ? rest * scale / sample_rate_hz
            : static_cast<U64>(static_cast<U128>(rest) * scale / static_cast<U128>(sample_rate_hz));
    // fraction < scale: it has at most `decimals` digits, zero-padded.
    char text[48];
    char* const end = text + sizeof text;
    char* p = end;
    for (U32 i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    *--p = '.';
    p = DecimalChars(seconds, p);
    if (negative) *--p = '-';
    Put(p, static_cast<std::size_t>(end - p), result_string, result_string_max_length);
}

bool AnalyzerHelpers::DoChannelsOverlap(const Channel* channel_array, U32 num_channels) {
    if (channel_array == nullptr) return false;
    for (U32 i = 0; i < num_channels; ++i) {
        if (channel_array[i] == UNDEFINED_CHANNEL) continue;
        for (U32 j = i + 1; j < num_channels; ++j)
            if (channel_array[i] == channel_array[j]) return true;
    }
    return false;
}

U64 AnalyzerHelpers::AdjustSimulationTargetSample(U64 target_sample, U32 sample_rate,
                                                  U32 simulation_sample_rate) {
    if (sample_rate == 0) return target_sample;
    // Rounded up, so the simulation always reaches at least the requested sample.
    const U128 scaled =
        (static_cast<U128>(target_sample) * simulation_sample_rate + (sample_rate - 1)) / sample_rate;
    return scaled > ~U64{0} ? ~U64{0} : static_cast<U64>(scaled);
}

void AnalyzerHelpers::Assert(const char* message) {
    throw AnalyzerAssertError(message != nullptr ? message : "assertion failed");
}
