// Decimal and hexadecimal texts of numbers, exactly as printf makes them
// ("%W.Df", "%0NX"), without printf's cost: the transcript prints a time, an
// interval and often a packet number for every transaction, and printf's
// general machinery was the larger part of an export.
#pragma once

#include <string>

#include <SdkTypes.h>

namespace decimal_text {

// "%*.*f" with width `minWidth` and `decimals` digits after the point: the
// exact binary value rounded half to even, "-" for a negative value (also
// one that rounds to zero), padded on the left with spaces.
void AppendFixed(std::string& out, double value, unsigned decimals, unsigned minWidth = 0);

// "%0*X": upper-case hexadecimal with at least `minDigits` digits.
void AppendHex(std::string& out, U64 value, unsigned minDigits);

} // namespace decimal_text
