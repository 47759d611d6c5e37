// Basic types shared by the SDK, the plug-in and the host.
#pragma once

#include <cstddef>
#include <cstdint>

#define SDK_API __attribute__((visibility("default")))

typedef std::int8_t S8;
typedef std::int16_t S16;
typedef std::int32_t S32;
typedef std::int64_t S64;
typedef std::uint8_t U8;
typedef std::uint16_t U16;
typedef std::uint32_t U32;
typedef std::uint64_t U64;

// Fixed underlying types: values read from a settings string may be anything a
// 32-bit integer holds, and must stay well-defined when stored in these fields.
enum BitState : S32 { BIT_LOW = 0, BIT_HIGH = 1 };

inline BitState Invert(BitState s) { return s == BIT_LOW ? BIT_HIGH : BIT_LOW; }

enum DisplayBase : S32 { Binary = 0, Decimal = 1, Hexadecimal = 2, ASCII = 3, AsciiHex = 4 };

namespace AnalyzerEnums {
enum ShiftOrder : S32 { MsbFirst = 0, LsbFirst = 1 };
enum EdgeDirection : S32 { PosEdge = 0, NegEdge = 1 };
enum Edge : S32 { LeadingEdge = 0, TrailingEdge = 1 };
} // namespace AnalyzerEnums

enum ChannelDataType : S32 { ANALOG_CHANNEL = 0, DIGITAL_CHANNEL = 1 };

// A line of a capture device. The default value is the unassigned channel:
// every bit of device id and index set, digital.
class Channel {
  public:
    constexpr Channel() = default;
    constexpr Channel(U64 device_id, U32 channel_index, ChannelDataType data_type = DIGITAL_CHANNEL)
        : mDeviceId(device_id), mChannelIndex(channel_index), mDataType(data_type) {}

    constexpr bool operator==(const Channel& o) const {
        return mDeviceId == o.mDeviceId && mChannelIndex == o.mChannelIndex && mDataType == o.mDataType;
    }
    constexpr bool operator!=(const Channel& o) const { return !(*this == o); }
    constexpr bool operator<(const Channel& o) const {
        if (mDeviceId != o.mDeviceId) return mDeviceId < o.mDeviceId;
        if (mChannelIndex != o.mChannelIndex) return mChannelIndex < o.mChannelIndex;
        return mDataType < o.mDataType;
    }

    U64 mDeviceId = ~U64{0};
    U32 mChannelIndex = ~U32{0};
    ChannelDataType mDataType = DIGITAL_CHANNEL;
};

constexpr Channel UNDEFINED_CHANNEL{};

// One decoded unit (an SPI word) as the analyzer hands it to the host.
class Frame {
  public:
    U64 mStartingSampleInclusive = 0;
    U64 mEndingSampleInclusive = 0;
    U64 mData1 = 0;
    U64 mData2 = 0;
    U8 mType = 0;
    U8 mFlags = 0;

    bool HasFlag(U8 flag) const { return (mFlags & flag) != 0; }
};

// Frame flag the host understands: draw the frame as an error.
constexpr U8 DISPLAY_AS_ERROR_FLAG = 0x80;
constexpr U8 DISPLAY_AS_WARNING_FLAG = 0x40;

// Thrown by the SDK on the worker thread to end it: at the end of the capture
// data, or when the host has asked the worker to stop. It does not derive from
// std::exception so that plug-in code catching std::exception lets it pass.
class SDK_API AnalyzerWorkerExit {
  public:
    enum class Reason { EndOfData, StopRequested };
    explicit AnalyzerWorkerExit(Reason reason) : mReason(reason) {}
    Reason GetReason() const { return mReason; }

  private:
    Reason mReason;
};
