// Small text helpers the whole host shares, so that every command spells a
// byte and folds a name the same way.
#pragma once

#include <string>
#include <string_view>

#include <SdkTypes.h>

namespace vornak {

// ASCII letters folded to lower case, every other byte as it is: names and
// keywords compare without regard to case, whatever the locale, and UTF-8
// in channel names passes through untouched.
std::string AsciiLower(std::string_view text);

// "0x" and the value in upper-case hexadecimal, at least `digits` digits
// wide: Hex(0x5) is "0x05", Hex(0x1234) is "0x1234".
std::string Hex(U64 value, unsigned digits = 2);

// A size in bytes as people read it: "512 bytes", "64 KiB", "1.5 GiB".
std::string SizeText(U64 bytes);

// "512M", "2G", "1.5 GiB", "64KB", "100000": bytes, with binary multiples
// (K, M, G, T, with or without "iB" or "B"). False for anything else, or 0.
bool ParseSize(std::string_view text, U64& bytes);

} // namespace vornak
