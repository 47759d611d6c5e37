#include "host/io/Text.h"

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
    while (width < 16 && (value >> (4 * width)) != 0)
        ++width;
    if (digits > width) width = digits;
    std::string out = "0x";
    for (unsigned i = width; i-- > 0;)
        out += i < 16 ? kDigits[(value >> (4 * i)) & 0xF] : '0';
    return out;
}

} // namespace vornak
