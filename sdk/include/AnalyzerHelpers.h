// Services for analyzers: number and time strings, export files, bit
// packing and unpacking, clock timing.
#pragma once

#include <stdexcept>
#include <string>

#include "SdkTypes.h"

// Raised by AnalyzerHelpers::Assert; the host catches it around every call
// into the plug-in and reports the message. It never returns to the caller.
class SDK_API AnalyzerAssertError : public std::runtime_error {
  public:
    explicit AnalyzerAssertError(const std::string& message) : std::runtime_error(message) {}
};

class SDK_API AnalyzerHelpers {
  public:
    // Always zero-terminated within result_string_max_length (when it is > 0).
    static void GetNumberString(U64 number, DisplayBase display_base, U32 num_data_bits, char* result_string,
                                U32 result_string_max_length);
    // Signed seconds from the trigger sample, with enough digits for the rate.
    static void GetTimeString(U64 sample, U64 trigger_sample, U32 sample_rate_hz, char* result_string,
                              U32 result_string_max_length);

    // Export files. A failure to open or write is recorded on the handle and
    // reported to the host when the file is ended; it never passes silently.
    static void* StartFile(const char* file_name, bool is_binary = false);
    static void AppendToFile(const U8* data, U32 data_length, void* file);
    static void EndFile(void* file);

    // True when two of the channels are the same; unassigned ones never clash.
    static bool DoChannelsOverlap(const Channel* channel_array, U32 num_channels);
    // The simulation sample that corresponds to target_sample at sample_rate.
    static U64 AdjustSimulationTargetSample(U64 target_sample, U32 sample_rate, U32 simulation_sample_rate);

    [[noreturn]] static void Assert(const char* message);
};

// Assembles a word from bits, most or least significant bit first.
class SDK_API DataBuilder {
  public:
    DataBuilder();
    void Reset(U64* data, AnalyzerEnums::ShiftOrder shift_order, U32 num_bits);
    // Inline: the worker adds a bit per line at every sampling edge.
    void AddBit(BitState bit) {
        if (mData == nullptr || mIndex >= mNumBits) return;
        const U32 position = mShiftOrder == AnalyzerEnums::LsbFirst ? mIndex : mNumBits - 1 - mIndex;
        if (bit == BIT_HIGH) *mData |= U64{1} << position;
        ++mIndex;
    }

  private:
    U64* mData = nullptr;
    AnalyzerEnums::ShiftOrder mShiftOrder = AnalyzerEnums::MsbFirst;
    U32 mNumBits = 0;
    U32 mIndex = 0;
};

// Yields the low num_bits bits of a word, most or least significant first.
class SDK_API BitExtractor {
  public:
    BitExtractor(U64 data, AnalyzerEnums::ShiftOrder shift_order, U32 num_bits);
    BitState GetNextBit();

  private:
    U64 mData;
    AnalyzerEnums::ShiftOrder mShiftOrder;
    U32 mNumBits;
    U32 mIndex = 0;
};

// Turns multiples of a clock's half period into whole sample counts, carrying
// the fraction so that long runs do not drift.
class SDK_API ClockGenerator {
  public:
    ClockGenerator();
    void Init(double target_frequency, U32 sample_rate_hz);
    U32 AdvanceByHalfPeriod(double multiple = 1.0);
    U32 AdvanceByTimeS(double time_s);

  private:
    double mSampleRate = 0.0;
    double mHalfPeriodSamples = 0.0;
    double mCarry = 0.0;
};
