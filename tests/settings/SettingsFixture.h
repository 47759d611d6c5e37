// Shared by the settings tests: what a settings object shows the host, read
// back as plain values that compare and print.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AnalyzerHelpers.h>
#include <SimpleArchive.h>
#include <host/Access.h>

#include "settings/VornakSettings.h"

// In the global namespace, beside Channel, so that test failures print it.
inline std::ostream& operator<<(std::ostream& os, const Channel& c) {
    if (c == UNDEFINED_CHANNEL) return os << "unassigned";
    return os << "dev" << c.mDeviceId << ":" << c.mChannelIndex << "/" << c.mDataType;
}

namespace settings_test {

struct Announcement {
    Channel channel;
    std::string label;
    bool used;
    bool operator==(const Announcement& o) const {
        return channel == o.channel && label == o.label && used == o.used;
    }
};

// Everything a load or a refused confirmation could touch.
struct Snapshot {
    std::vector<Channel> fields;
    std::vector<S64> modes;
    std::vector<Announcement> announcements;
    std::vector<Channel> channelSelections;
    std::vector<double> listSelections;
};

inline Snapshot Take(const VornakSettings& s) {
    Snapshot snap;
    snap.fields = {s.mMosiChannel, s.mMisoChannel, s.mClockChannel, s.mEnableChannel};
    snap.modes = {s.mBitOrder, s.mBitsPerWord, s.mClockIdleState, s.mSampleEdge, s.mEnableActiveLevel};
    for (const auto& a : sdkhost::Access::Channels(s))
        snap.announcements.push_back({a.channel, a.label, a.used});
    snap.channelSelections = {s.mMosiChannelInterface->GetChannel(), s.mMisoChannelInterface->GetChannel(),
                              s.mClockChannelInterface->GetChannel(),
                              s.mEnableChannelInterface->GetChannel()};
    snap.listSelections = {s.mBitOrderInterface->GetNumber(), s.mBitsPerWordInterface->GetNumber(),
                           s.mClockIdleStateInterface->GetNumber(), s.mSampleEdgeInterface->GetNumber(),
                           s.mEnableActiveLevelInterface->GetNumber()};
    return snap;
}

inline std::ostream& operator<<(std::ostream& os, const Announcement& a) {
    return os << a.label << "=" << a.channel << (a.used ? " (used)" : " (unused)");
}

inline Channel Ch(U32 index) { return Channel(7, index, DIGITAL_CHANNEL); }

inline void ExpectSame(const Snapshot& actual, const Snapshot& expected) {
    EXPECT_EQ(actual.fields, expected.fields);
    EXPECT_EQ(actual.modes, expected.modes);
    EXPECT_EQ(actual.announcements, expected.announcements);
    EXPECT_EQ(actual.channelSelections, expected.channelSelections);
    EXPECT_EQ(actual.listSelections, expected.listSelections);
}

// The message the host's assertion call received, or nothing when the call
// returned normally.
template <typename Call> std::optional<std::string> AssertMessage(Call&& call) {
    try {
        call();
    } catch (const AnalyzerAssertError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

} // namespace settings_test
