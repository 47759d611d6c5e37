#include "settings/VornakSettings.h"

VornakSettings::VornakSettings()
    : mMosiChannel(UNDEFINED_CHANNEL), mMisoChannel(UNDEFINED_CHANNEL), mClockChannel(UNDEFINED_CHANNEL),
      mEnableChannel(UNDEFINED_CHANNEL), mBitOrder(AnalyzerEnums::MsbFirst), mBitsPerWord(8),
      mClockIdleState(BIT_LOW), mSampleEdge(AnalyzerEnums::TrailingEdge), mEnableActiveLevel(BIT_LOW) {}

VornakSettings::~VornakSettings() = default;

bool VornakSettings::SetSettingsFromInterfaces() { return false; }

void VornakSettings::LoadSettings(const char*) {}

const char* VornakSettings::SaveSettings() { return SetReturnString(""); }
