// The TRF7970A's vocabulary: direct-command names, register names and the
// meaning of each register's bit fields. All of it is constant data.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <SdkTypes.h>

#include "trf7970a/RegisterLayout.h"
#include "trf7970a/TextChannel.h"

// Texts for every value a field's mask admits; an entry may be nullptr (that
// value shows nothing). A field without names has texts == nullptr.
struct ValueNames {
    const char* const* texts;
    std::size_t count;
};

struct BitField {
    S32 shift;
    S32 mask; // 0 closes a list
    ValueNames valueNames;
    const char* format; // printf format taking the field value as an int
};

// A register's fields, the closing mask-0 entry included in size. A register
// without fields has fields == nullptr.
struct BitFieldList {
    const BitField* fields;
    std::size_t size;

    bool Present() const { return fields != nullptr; }
};

constexpr std::size_t kCommandNameCount = 0x1B; // codes 0x1B-0x1F are unnamed
constexpr std::size_t kRegisterCount = static_cast<std::size_t>(trf_layout::kRegisterCount);

extern const std::array<const char*, kCommandNameCount> CommandNames;
extern const std::array<const char*, kRegisterCount> RegisterNames;
extern const std::array<BitFieldList, kRegisterCount> RegisterBitFields;

// Appends "[text] " for every field of the register whose value has a text.
// Only the low eight bits of value matter. An address without fields appends
// nothing.
void DescribeRegisterValue(S32 address, S32 value, TextChannel& out);
std::string DescribeRegisterValue(S32 address, S32 value);

// The same texts one by one, without brackets, for machine-readable output.
std::vector<std::string> RegisterFieldTexts(S32 address, S32 value);
