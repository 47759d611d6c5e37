// The user's choices for one analyzer: channels and SPI mode.
#pragma once

#include <memory>

#include <AnalyzerHelpers.h>
#include <AnalyzerSettings.h>

class VornakSettings : public AnalyzerSettings {
  public:
    VornakSettings();
    ~VornakSettings() override;

    bool SetSettingsFromInterfaces() override;
    void LoadSettings(const char* settings) override;
    const char* SaveSettings() override;

    Channel mMosiChannel;
    Channel mMisoChannel;
    Channel mClockChannel;
    Channel mEnableChannel;
    AnalyzerEnums::ShiftOrder mBitOrder;
    U32 mBitsPerWord;
    BitState mClockIdleState;
    AnalyzerEnums::Edge mSampleEdge;
    BitState mEnableActiveLevel;
};
