// Settings strings: LoadSettings on any text, and the archive underneath it.
//
// Loading starts from settings that differ from the defaults in every field.
// A string that is refused must leave every field, announcement and dialog
// selection as it was; one that loads must hold values the dialog offers,
// show them in the dialog, and save to a string that loads back the same.
// Then the text is read as a sequence of archive items of whatever type
// reads, those items are written into a new archive, and that archive must
// read back to the same values.
#include <cmath>
#include <cstring>
#include <variant>
#include <vector>

#include <SimpleArchive.h>
#include <host/Access.h>

#include "settings/VornakSettings.h"
#include "support/FuzzSupport.h"

namespace {

// A dialog confirmed with a choice off the default in every field.
void ChooseAwayFromDefaults(VornakSettings& settings) {
    settings.mMosiChannelInterface->SetChannel(Channel(0, 3, DIGITAL_CHANNEL));
    settings.mMisoChannelInterface->SetChannel(Channel(0, 1, DIGITAL_CHANNEL));
    settings.mClockChannelInterface->SetChannel(Channel(0, 0, DIGITAL_CHANNEL));
    settings.mEnableChannelInterface->SetChannel(Channel(0, 2, DIGITAL_CHANNEL));
    settings.mBitOrderInterface->SetNumber(1);
    settings.mBitsPerWordInterface->SetNumber(12);
    settings.mClockIdleStateInterface->SetNumber(1);
    settings.mSampleEdgeInterface->SetNumber(0);
    settings.mEnableActiveLevelInterface->SetNumber(1);
    FUZZ_REQUIRE(settings.SetSettingsFromInterfaces());
}

// Everything the host can see of the settings, as one text.
std::string Visible(VornakSettings& settings) {
    std::string text = settings.SaveSettings();
    for (const sdkhost::ChannelAnnouncement& a : sdkhost::Access::Channels(settings))
        text += "|" + a.label + (a.used ? "+" : "-") + std::to_string(a.channel.mChannelIndex);
    for (AnalyzerSettingInterface* ui : settings.GetInterfaces()) {
        if (auto* channel = dynamic_cast<AnalyzerSettingInterfaceChannel*>(ui))
            text += "|c" + std::to_string(channel->GetChannel().mDeviceId) + "." +
                    std::to_string(channel->GetChannel().mChannelIndex);
        if (auto* list = dynamic_cast<AnalyzerSettingInterfaceNumberList*>(ui))
            text += "|n" + std::to_string(list->GetNumber());
    }
    return text;
}

bool Offered(const AnalyzerSettingInterfaceNumberList& list, double value) {
    for (U32 i = 0; i < list.GetListboxNumbersCount(); ++i)
        if (list.GetListboxNumber(i) == value) return true;
    return false;
}

void CheckLoaded(VornakSettings& settings) {
    FUZZ_REQUIRE(settings.mBitsPerWord >= 1 && settings.mBitsPerWord <= 64);
    FUZZ_REQUIRE(settings.mBitOrder == AnalyzerEnums::MsbFirst ||
                 settings.mBitOrder == AnalyzerEnums::LsbFirst);
    FUZZ_REQUIRE(settings.mClockIdleState == BIT_LOW || settings.mClockIdleState == BIT_HIGH);
    FUZZ_REQUIRE(settings.mSampleEdge == AnalyzerEnums::LeadingEdge ||
                 settings.mSampleEdge == AnalyzerEnums::TrailingEdge);
    FUZZ_REQUIRE(settings.mEnableActiveLevel == BIT_LOW || settings.mEnableActiveLevel == BIT_HIGH);
    FUZZ_REQUIRE(settings.mClockChannel != UNDEFINED_CHANNEL);
    FUZZ_REQUIRE(settings.mMosiChannel != UNDEFINED_CHANNEL || settings.mMisoChannel != UNDEFINED_CHANNEL);
    const Channel lines[4] = {settings.mMosiChannel, settings.mMisoChannel, settings.mClockChannel,
                              settings.mEnableChannel};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            FUZZ_REQUIRE(lines[i] == UNDEFINED_CHANNEL || lines[i] != lines[j]);
    FUZZ_REQUIRE(settings.mBitsPerWordInterface->GetNumber() == settings.mBitsPerWord);
    FUZZ_REQUIRE(Offered(*settings.mBitsPerWordInterface, settings.mBitsPerWordInterface->GetNumber()));
    FUZZ_REQUIRE(settings.mMosiChannelInterface->GetChannel() == settings.mMosiChannel);
    FUZZ_REQUIRE(settings.mEnableChannelInterface->GetChannel() == settings.mEnableChannel);
    const std::vector<sdkhost::ChannelAnnouncement>& announced = sdkhost::Access::Channels(settings);
    FUZZ_REQUIRE(announced.size() == 4);
    for (std::size_t i = 0; i < 4; ++i)
        FUZZ_REQUIRE(announced[i].channel == lines[i] &&
                     announced[i].used == (lines[i] != UNDEFINED_CHANNEL));
}

void LoadAnyString(const std::string& text) {
    VornakSettings settings;
    ChooseAwayFromDefaults(settings);
    const std::string before = Visible(settings);
    try {
        settings.LoadSettings(text.c_str());
    } catch (const AnalyzerAssertError& refusal) {
        FUZZ_REQUIRE(std::strncmp(refusal.what(), "VornakAnalyzer: ", 16) == 0);
        FUZZ_REQUIRE(Visible(settings) == before);
        return;
    }
    CheckLoaded(settings);
    const std::string saved = settings.SaveSettings();
    VornakSettings copy;
    copy.LoadSettings(saved.c_str());
    FUZZ_REQUIRE(Visible(copy) == Visible(settings));
}

using Item = std::variant<Channel, std::string, bool, double, U64, S64>;

// Reads the next item as the first type that reads; false when none does.
bool ReadItem(SimpleArchive& archive, Item& item) {
    Channel channel;
    std::string text;
    bool flag = false;
    double number = 0;
    U64 unsignedValue = 0;
    S64 signedValue = 0;
    if (archive >> channel) return item = channel, true;
    if (archive >> text) return item = text, true;
    if (archive >> flag) return item = flag, true;
    if (archive >> number) return item = number, true;
    if (archive >> unsignedValue) return item = unsignedValue, true;
    if (archive >> signedValue) return item = signedValue, true;
    return false;
}

bool SameItem(const Item& a, const Item& b) {
    if (a.index() != b.index()) return false;
    if (const double* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return (std::isnan(*x) && std::isnan(y)) || (*x == y && std::signbit(*x) == std::signbit(y));
    }
    return a == b;
}

void ArchiveRoundTrip(const std::string& text) {
    SimpleArchive in;
    in.SetString(text.c_str());
    std::vector<Item> items;
    SimpleArchive out;
    for (Item item; items.size() < 4096 && ReadItem(in, item);) {
        items.push_back(item);
        std::visit([&out](const auto& value) { out << value; }, item);
    }
    SimpleArchive again;
    again.SetString(out.GetString());
    for (const Item& item : items) {
        Item back;
        FUZZ_REQUIRE(ReadItem(again, back));
        FUZZ_REQUIRE(SameItem(item, back));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LoadAnyString(text);
    ArchiveRoundTrip(text);
    return 0;
}
