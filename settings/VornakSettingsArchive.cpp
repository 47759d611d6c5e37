// The settings string: saving, loading with its checks, and showing what was
// loaded in the dialog.
#include <string>

#include <SimpleArchive.h>

#include "settings/SettingsTexts.h"
#include "settings/VornakSettings.h"

namespace {

// The host's assertion call never returns, so a refused string leaves the
// settings exactly as they were.
[[noreturn]] void Refuse(const char* message) { AnalyzerHelpers::Assert(message); }

bool Offers(const AnalyzerSettingInterfaceNumberList& list, U32 value) {
    for (U32 i = 0; i < list.GetListboxNumbersCount(); ++i)
        if (list.GetListboxNumber(i) == static_cast<double>(value)) return true;
    return false;
}

} // namespace

const char* VornakSettings::SaveSettings() {
    SimpleArchive archive;
    archive << settings_text::kSettingsTag;
    archive << mMosiChannel;
    archive << mMisoChannel;
    archive << mClockChannel;
    archive << mEnableChannel;
    archive << static_cast<S32>(mBitOrder);
    archive << mBitsPerWord;
    archive << static_cast<S32>(mClockIdleState);
    archive << static_cast<S32>(mSampleEdge);
    archive << static_cast<S32>(mEnableActiveLevel);
    return SetReturnString(archive.GetString());
}

void VornakSettings::LoadSettings(const char* settings) {
    SimpleArchive archive;
    archive.SetString(settings != nullptr ? settings : "");
    std::string tag;
    if (!(archive >> tag) || tag != settings_text::kSettingsTag)
        Refuse(settings_text::kForeignSettingsMessage);

    // Everything is read and checked before a field changes: a width of 0
    // would stall the worker and one above 64 overflow its word.
    ChannelSet channels;
    bool complete = true;
    for (Channel& channel : channels)
        complete = complete && (archive >> channel);
    std::array<U32, 5> numbers{};
    for (U32& number : numbers)
        complete = complete && (archive >> number);
    // Lines left unassigned are a stored string's right (a fresh object's
    // string must load again); two lines on one channel never are.
    if (!complete || AnalyzerHelpers::DoChannelsOverlap(channels.data(), static_cast<U32>(channels.size())))
        Refuse(settings_text::kInvalidSettingsMessage);
    const auto lists = NumberLists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (!Offers(*lists[i], numbers[i])) Refuse(settings_text::kInvalidSettingsMessage);

    mMosiChannel = channels[0];
    mMisoChannel = channels[1];
    mClockChannel = channels[2];
    mEnableChannel = channels[3];
    // Checked above: every value is a small entry of its list.
    mBitOrder = static_cast<AnalyzerEnums::ShiftOrder>(static_cast<S32>(numbers[0]));
    mBitsPerWord = numbers[1];
    mClockIdleState = static_cast<BitState>(static_cast<S32>(numbers[2]));
    mSampleEdge = static_cast<AnalyzerEnums::Edge>(static_cast<S32>(numbers[3]));
    mEnableActiveLevel = static_cast<BitState>(static_cast<S32>(numbers[4]));
    AnnounceChannels();
    RefreshInterfaces();
}

void VornakSettings::RefreshInterfaces() {
    mMosiChannelInterface->SetChannel(mMosiChannel);
    mMisoChannelInterface->SetChannel(mMisoChannel);
    mClockChannelInterface->SetChannel(mClockChannel);
    mEnableChannelInterface->SetChannel(mEnableChannel);
    mBitOrderInterface->SetNumber(static_cast<S32>(mBitOrder));
    mBitsPerWordInterface->SetNumber(mBitsPerWord);
    mClockIdleStateInterface->SetNumber(static_cast<S32>(mClockIdleState));
    mSampleEdgeInterface->SetNumber(static_cast<S32>(mSampleEdge));
    mEnableActiveLevelInterface->SetNumber(static_cast<S32>(mEnableActiveLevel));
}
