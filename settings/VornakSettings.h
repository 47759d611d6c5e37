// The user's choices for one analyzer: channels and SPI mode, the dialog
// that edits them and the settings string that keeps them.
#pragma once

#include <array>
#include <memory>

#include <AnalyzerHelpers.h>
#include <AnalyzerSettingInterface.h>
#include <AnalyzerSettings.h>

class VornakSettings : public AnalyzerSettings {
  public:
    // The word widths the dialog offers, and so all the worker and the
    // simulation ever meet from a confirmed or loaded string.
    static constexpr U32 kMinBitsPerWord = 1;
    static constexpr U32 kMaxBitsPerWord = 64;

    VornakSettings();
    // Members go in reverse: the interfaces (enable polarity list first), then
    // the channel fields, then the base.
    ~VornakSettings() override;

    bool SetSettingsFromInterfaces() override;
    void LoadSettings(const char* settings) override;
    const char* SaveSettings() override;

    // Shows the fields in the interfaces.
    void RefreshInterfaces();

    Channel mMosiChannel;
    Channel mMisoChannel;
    Channel mClockChannel;
    Channel mEnableChannel;
    AnalyzerEnums::ShiftOrder mBitOrder;
    U32 mBitsPerWord;
    BitState mClockIdleState;
    AnalyzerEnums::Edge mSampleEdge;
    BitState mEnableActiveLevel;

    std::unique_ptr<AnalyzerSettingInterfaceChannel> mMosiChannelInterface;
    std::unique_ptr<AnalyzerSettingInterfaceChannel> mMisoChannelInterface;
    std::unique_ptr<AnalyzerSettingInterfaceChannel> mClockChannelInterface;
    std::unique_ptr<AnalyzerSettingInterfaceChannel> mEnableChannelInterface;
    std::unique_ptr<AnalyzerSettingInterfaceNumberList> mBitOrderInterface;
    std::unique_ptr<AnalyzerSettingInterfaceNumberList> mBitsPerWordInterface;
    std::unique_ptr<AnalyzerSettingInterfaceNumberList> mClockIdleStateInterface;
    std::unique_ptr<AnalyzerSettingInterfaceNumberList> mSampleEdgeInterface;
    std::unique_ptr<AnalyzerSettingInterfaceNumberList> mEnableActiveLevelInterface;

  private:
    using ChannelSet = std::array<Channel, 4>; // MOSI, MISO, clock, enable

    void BuildInterfaces();
    void AnnounceChannels();
    // The error text that refuses these channels, or null when they will do.
    static const char* ChannelRefusal(const ChannelSet& channels);
    std::array<AnalyzerSettingInterfaceChannel*, 4> ChannelInterfaces() const;
    std::array<AnalyzerSettingInterfaceNumberList*, 5> NumberLists() const;
};
