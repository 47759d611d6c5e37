/*
 * Packs integer lists into base64 text and predicts the packed size without building it.
 * PackDeltas reduces an ascending list to differences and hands them to PackValues. PackValues and
 * PackedSize both cut their tokens in EmitRun, which keeps the prediction in step with the real
 * output.
 */
#include "host/session/view/PackedArray.h"

#include <stdexcept>

namespace vornak::view {

namespace {

// Shorter runs cost as much as the literals they replace.
constexpr std::size_t kMinRun = 3;

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02. VarintBytes must count the same way.
void AppendVarint(std::vector<unsigned char>& out, U64 value) {
    while (value >= 0x80) {
        out.push_back(static_cast<unsigned char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

std::size_t VarintBytes(U64 value) {
    std::size_t bytes = 1;
    for (; value >= 0x80; value >>= 7)
        ++bytes;
    return bytes;
}

// The tokens of one run of a value: a run token pair, or the value alone
// that many times.
template <typename Sink> void EmitRun(U64 value, std::size_t run, Sink&& sink) {
    // Five 7s become the tokens 11 and 7, where the value after the odd token is not doubled; two
    // 7s become 14 and 14.
    if (run >= kMinRun) {
        sink(U64{run} * 2 + 1);
        sink(value);
    } else {
        for (std::size_t k = 0; k < run; ++k)
            sink(value * 2);
    }
}

} // namespace

// Does nothing when no run is open, so Bytes can be called repeatedly. It also ends the current
// run: an equal value added afterwards starts a new one, so sizes match PackValues only when read
// after the last Add.
void PackedSize::Flush() {
    EmitRun(mValue, mRun, [this](U64 token) { mBytes += VarintBytes(token); });
    mRun = 0;
}

void PackedSize::Add(U64 value) {
    ++mCount;
    if (mRun > 0 && value == mValue) {
        ++mRun;
        return;
    }
    Flush();
    mValue = value;
    mRun = 1;
}

// Values must not fall, or the unsigned difference wraps.
void PackedSize::AddAscending(U64 value) {
    Add(value - mPrevious);
    mPrevious = value;
}

U64 PackedSize::Bytes() {
    Flush();
    return mBytes;
}

U64 PackedSize::JsonChars() {
    // {"n":COUNT,"d":"BASE64"}
    return (Bytes() + 2) / 3 * 4 + std::to_string(mCount).size() + 14;
}

std::string Base64(const unsigned char* bytes, std::size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const U32 group = U32{bytes[i]} << 16 | U32{bytes[i + 1]} << 8 | U32{bytes[i + 2]};
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(group >> shift) & 0x3f];
    }
    const std::size_t left = size - i;
    // One leftover byte gives two characters and "==", two give three characters and "=".
    if (left > 0) {
        U32 group = U32{bytes[i]} << 16;
        if (left == 2) group |= U32{bytes[i + 1]} << 8;
        text += kAlphabet[(group >> 18) & 0x3f];
        text += kAlphabet[(group >> 12) & 0x3f];
        text += left == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=';
        text += '=';
    }
    return text;
}

PackedArray PackValues(const std::vector<U64>& values) {
    std::vector<unsigned char> bytes;
    bytes.reserve(values.size() + 16);
    // The values 0, 0, 0, 0, 5 give the tokens 9, 0 and 10, three bytes before base64.
    for (std::size_t i = 0; i < values.size();) {
        std::size_t run = 1;
        while (i + run < values.size() && values[i + run] == values[i])
            ++run;
        // A short run is cut into literals, one of them here at a time, as before.
        if (run < kMinRun) run = 1;
        EmitRun(values[i], run, [&bytes](U64 token) { AppendVarint(bytes, token); });
        i += run;
    }
    return PackedArray{values.size(), Base64(bytes.data(), bytes.size())};
}

PackedArray PackDeltas(const std::vector<U64>& ascending) {
    std::vector<U64> deltas;
    deltas.reserve(ascending.size());
    U64 previous = 0;
    // The sequence 100, 110, 120, 130 becomes 100, 10, 10, 10, whose last three fold into one run.
    for (U64 value : ascending) {
        if (value < previous) throw std::invalid_argument("packed deltas need an ascending sequence");
        deltas.push_back(value - previous);
        previous = value;
    }
    return PackValues(deltas);
}

} // namespace vornak::view
