// Building the dialog and confirming it. The settings string is in
// VornakSettingsArchive.cpp.
#include "settings/VornakSettings.h"

#include <cmath>
#include <string>

#include "settings/SettingsTexts.h"

namespace {

using settings_text::NumberEntry;

std::unique_ptr<AnalyzerSettingInterfaceChannel>
MakeChannelInterface(const settings_text::ChannelInterfaceText& text, const Channel& channel) {
    std::unique_ptr<AnalyzerSettingInterfaceChannel> ui(new AnalyzerSettingInterfaceChannel());
    ui->SetTitleAndTooltip(text.title, text.tooltip);
    ui->SetChannel(channel);
    // Called only for the inputs that may stay unused; the clock's entry in the table leaves it
    // out.
    if (text.noneAllowed) ui->SetSelectionOfNoneIsAllowed(true);
    return ui;
}

std::unique_ptr<AnalyzerSettingInterfaceNumberList> MakeEmptyList() {
    std::unique_ptr<AnalyzerSettingInterfaceNumberList> ui(new AnalyzerSettingInterfaceNumberList());
    ui->SetTitleAndTooltip("", "");
    return ui;
}

// N comes from the table itself, so a new entry needs no change here.
template <std::size_t N>
std::unique_ptr<AnalyzerSettingInterfaceNumberList> MakeNumberList(const NumberEntry (&entries)[N],
                                                                   S32 selected) {
    auto ui = MakeEmptyList();
    for (const NumberEntry& entry : entries)
        ui->AddNumber(entry.value, entry.label, entry.tooltip);
    ui->SetNumber(selected);
    return ui;
}

std::unique_ptr<AnalyzerSettingInterfaceNumberList> MakeBitsPerWordList(U32 selected) {
    auto ui = MakeEmptyList();
    // Both ends are included, and each width is its own list value, so the number read back is the
    // width itself.
    for (U32 bits = VornakSettings::kMinBitsPerWord; bits <= VornakSettings::kMaxBitsPerWord; ++bits) {
        const std::string label = bits == settings_text::kStandardBitsPerWord
                                      ? std::string(settings_text::kStandardBitsPerTransferLabel)
                                      : std::to_string(bits) + settings_text::kBitsPerTransferSuffix;
        ui->AddNumber(bits, label.c_str(), "");
    }
    ui->SetNumber(selected);
    return ui;
}

// List values are doubles; they are cut toward zero through a 64-bit integer.
// Anything no 64-bit integer holds cannot have come from our entries and
// reads as 0 rather than overflowing the conversion.
S64 TruncateListValue(double value) {
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // 2^63 is exact as a double but one too large for S64, hence >= at the top, while -2^63 still
    // fits, hence < at the bottom. NaN passes neither comparison and needs the isfinite test.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) return 0;
    return static_cast<S64>(value);
}

// Narrowing starts from an integer, because converting an out-of-range double straight to 32 bits
// is undefined. 1.9 gives 1.
S32 SignedFromList(double value) { return static_cast<S32>(TruncateListValue(value)); }
// A negative value wraps instead of being refused: -1.0 gives 4294967295.
U32 UnsignedFromList(double value) { return static_cast<U32>(static_cast<U64>(TruncateListValue(value))); }

} // namespace

VornakSettings::VornakSettings()
    : mMosiChannel(UNDEFINED_CHANNEL), mMisoChannel(UNDEFINED_CHANNEL), mClockChannel(UNDEFINED_CHANNEL),
      mEnableChannel(UNDEFINED_CHANNEL), mBitOrder(AnalyzerEnums::MsbFirst), mBitsPerWord(8),
      mClockIdleState(BIT_LOW), mSampleEdge(AnalyzerEnums::TrailingEdge), mEnableActiveLevel(BIT_LOW) {
    // The dialog elements take their starting values from the fields, so the fields must be
    // initialised first. The elements in turn must exist before the loops below can register them.
    BuildInterfaces();
    for (AnalyzerSettingInterfaceChannel* ui : ChannelInterfaces())
        AddInterface(ui);
    for (AnalyzerSettingInterfaceNumberList* ui : NumberLists())
        AddInterface(ui);
    // The extensions that follow are tied to this option by the same id.
    AddExportOption(settings_text::kExportUserId, settings_text::kExportMenuText);
    for (const auto& ext : settings_text::ExportExtensions)
        AddExportExtension(settings_text::kExportUserId, ext.description, ext.extension);
    AnnounceChannels();
}

VornakSettings::~VornakSettings() = default;

// The indices follow the table's order of MOSI, MISO, clock, enable; a swap would let the clock be
// left unset. List entries are selected by the numeric value of the enum field, so the values in
// the tables must match those enums.
void VornakSettings::BuildInterfaces() {
    const auto& texts = settings_text::ChannelInterfaceTexts;
    mMosiChannelInterface = MakeChannelInterface(texts[0], mMosiChannel);
    mMisoChannelInterface = MakeChannelInterface(texts[1], mMisoChannel);
    mClockChannelInterface = MakeChannelInterface(texts[2], mClockChannel);
    mEnableChannelInterface = MakeChannelInterface(texts[3], mEnableChannel);
    mBitOrderInterface = MakeNumberList(settings_text::BitOrderEntries, mBitOrder);
    mBitsPerWordInterface = MakeBitsPerWordList(mBitsPerWord);
    mClockIdleStateInterface = MakeNumberList(settings_text::ClockIdleStateEntries, mClockIdleState);
    mSampleEdgeInterface = MakeNumberList(settings_text::SampleEdgeEntries, mSampleEdge);
    mEnableActiveLevelInterface = MakeNumberList(settings_text::EnableActiveLevelEntries, mEnableActiveLevel);
}

// The pointers are borrowed: the members own the elements, and rebuilding them would leave an
// earlier array dangling.
std::array<AnalyzerSettingInterfaceChannel*, 4> VornakSettings::ChannelInterfaces() const {
    return {mMosiChannelInterface.get(), mMisoChannelInterface.get(), mClockChannelInterface.get(),
            mEnableChannelInterface.get()};
}

std::array<AnalyzerSettingInterfaceNumberList*, 5> VornakSettings::NumberLists() const {
    return {mBitOrderInterface.get(), mBitsPerWordInterface.get(), mClockIdleStateInterface.get(),
            mSampleEdgeInterface.get(), mEnableActiveLevelInterface.get()};
}

// Expects the channels in dialog order, so 0 and 1 are the two data lines. One of them is enough.
// Null means the choice is accepted; otherwise the text says why not.
const char* VornakSettings::ChannelRefusal(const ChannelSet& channels) {
    // A clash is the worse mistake, so it is named even when no data line is set.
    if (AnalyzerHelpers::DoChannelsOverlap(channels.data(), static_cast<U32>(channels.size())))
        return settings_text::kOverlapError;
    if (channels[0] == UNDEFINED_CHANNEL && channels[1] == UNDEFINED_CHANNEL)
        return settings_text::kNoDataLineError;
    return nullptr;
}

void VornakSettings::AnnounceChannels() {
    // Cleared first, because this runs at construction and again after each accepted dialog;
    // otherwise the channels would be added on top of the earlier ones.
    ClearChannels();
    // Must stay in the order of ChannelLabels, which is indexed alongside. An unset channel is
    // still announced, with its last argument false.
    const std::array<const Channel*, 4> fields = {&mMosiChannel, &mMisoChannel, &mClockChannel,
                                                  &mEnableChannel};
    for (std::size_t i = 0; i < fields.size(); ++i)
        AddChannel(*fields[i], settings_text::ChannelLabels[i], *fields[i] != UNDEFINED_CHANNEL);
}

// The channels are read into a local set and checked before any field is written, so a refused
// dialog leaves the earlier settings whole and only sets the error text.
bool VornakSettings::SetSettingsFromInterfaces() {
    const ChannelSet channels = {mMosiChannelInterface->GetChannel(), mMisoChannelInterface->GetChannel(),
                                 mClockChannelInterface->GetChannel(), mEnableChannelInterface->GetChannel()};
    if (const char* refusal = ChannelRefusal(channels)) {
        SetErrorText(refusal);
        return false;
    }
    mMosiChannel = channels[0];
    mMisoChannel = channels[1];
    mClockChannel = channels[2];
    mEnableChannel = channels[3];
    // The list values are the enum values themselves, so a cast is enough to bring them back.
    mBitOrder = static_cast<AnalyzerEnums::ShiftOrder>(SignedFromList(mBitOrderInterface->GetNumber()));
    mBitsPerWord = UnsignedFromList(mBitsPerWordInterface->GetNumber());
    mClockIdleState = static_cast<BitState>(SignedFromList(mClockIdleStateInterface->GetNumber()));
    mSampleEdge = static_cast<AnalyzerEnums::Edge>(SignedFromList(mSampleEdgeInterface->GetNumber()));
    mEnableActiveLevel = static_cast<BitState>(SignedFromList(mEnableActiveLevelInterface->GetNumber()));
    // Runs after the fields are stored, since it announces what they hold.
    AnnounceChannels();
    return true;
}
