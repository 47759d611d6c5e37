// Part of a capture, for --from and --to: the lines keep the capture's sample
// numbers, hold still before the range at the level they have at its first
// sample, and end with it.
#pragma once

#include <string>

#include <SdkTypes.h>
#include <host/Capture.h>

namespace vornak {

// A point of the capture: a time with its unit relative to the trigger
// ("12.5ms", "-3us", "2s", "150ns") or a sample number ("s:123456"). Throws
// CaptureError naming `option` when the text is neither or
// the point lies outside the capture.
U64 CapturePoint(const std::string& text, const sdkhost::Capture& capture, U64 trigger, const char* option);

// Keeps samples first .. end-1; first < end <= the capture's length.
void RestrictCapture(sdkhost::Capture& capture, U64 first, U64 end);

} // namespace vornak
