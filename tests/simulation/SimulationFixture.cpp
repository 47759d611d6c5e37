/*
 * Drives one simulated analyzer through its host and turns the resulting transitions back into
 * words, so tests can compare values instead of edges. The constructor builds analyzer, host and
 * settings in that order. Tests then adjust the settings, request samples, and pass the returned
 * lines to the reader, which works out every level by counting transitions. A per-test scratch
 * folder is kept apart from the bus.
 */
#include "SimulationFixture.h"

#include <algorithm>
#include <stdexcept>

namespace simtest {

std::vector<Channel> Lines::Channels() const {
    std::vector<Channel> out;
    for (U32 i = 0; i < count; ++i)
        out.push_back(array[i].GetChannel());
    return out;
}

const SimulationChannelDescriptor* Lines::On(U32 index) const {
    for (U32 i = 0; i < count; ++i)
        if (array[i].GetChannel() == sdkhost::CaptureChannel(index)) return &array[i];
    return nullptr;
}

const std::vector<U64>& Lines::TransitionsOn(U32 index) const {
    // Static, so the returned reference stays valid; a missing line therefore looks like one that
    // never changes.
    static const std::vector<U64> kNone;
    const SimulationChannelDescriptor* line = On(index);
    return line != nullptr ? line->GetTransitions() : kNone;
}

BitState LevelAt(const SimulationChannelDescriptor& line, U64 sample) {
    const auto& t = line.GetTransitions();
    // Needs ascending transitions. upper_bound also counts one exactly at the sample, so an edge
    // reads as the level after it: with {50, 160}, sample 49 has 0 flips, 50 has 1 and 160 has 2.
    const auto flips = std::upper_bound(t.begin(), t.end(), sample) - t.begin();
    return flips % 2 == 0 ? line.GetInitialBitState() : Invert(line.GetInitialBitState());
}

SimulatedBus::SimulatedBus() : mAnalyzer(std::make_unique<Vornak>()) {
    mHost = std::make_unique<sdkhost::AnalyzerHost>(*mAnalyzer);
    mSettings = dynamic_cast<VornakSettings*>(mHost->GetSettings());
    if (mSettings == nullptr) throw std::logic_error("the analyzer handed over no VornakSettings");
    AssignAllLines();
}

// The host was built on a reference to the analyzer, so it goes first.
SimulatedBus::~SimulatedBus() { mHost.reset(); }

void SimulatedBus::AssignAllLines() {
    mSettings->mMosiChannel = sdkhost::CaptureChannel(kMosi);
    mSettings->mMisoChannel = sdkhost::CaptureChannel(kMiso);
    mSettings->mClockChannel = sdkhost::CaptureChannel(kClock);
    mSettings->mEnableChannel = sdkhost::CaptureChannel(kEnable);
}

void SimulatedBus::AnnounceLines() {
    mSettings->ClearChannels();
    mSettings->AddChannel(mSettings->mMosiChannel, "MOSI", true);
    mSettings->AddChannel(mSettings->mMisoChannel, "MISO", true);
    mSettings->AddChannel(mSettings->mClockChannel, "CLOCK", true);
    mSettings->AddChannel(mSettings->mEnableChannel, "ENABLE", true);
}

Lines SimulatedBus::Request(U64 newest_sample, U32 device_rate) {
    // A test that picks its own rate sets mRateSet itself, which keeps kRate from replacing it
    // here.
    if (!mRateSet) {
        mHost->SetSimulationSampleRate(kRate);
        mRateSet = true;
    }
    Lines lines;
    lines.count = mHost->GenerateSimulationData(newest_sample, device_rate, &lines.array);
    return lines;
}

std::vector<ReadWord> SimulatedBus::ReadWords(const Lines& lines) const {
    const VornakSettings& s = *mSettings;
    const SimulationChannelDescriptor* clock = lines.On(kClock);
    const SimulationChannelDescriptor* mosi = lines.On(kMosi);
    const SimulationChannelDescriptor* miso = lines.On(kMiso);
    const SimulationChannelDescriptor* enable = lines.On(kEnable);
    std::vector<ReadWord> words;
    if (clock == nullptr || s.mBitsPerWord == 0) return words;
    // Leading edges leave the idle level; the sampling edge is the leading
    // one for phase 0 and the trailing one for phase 1.
    const BitState afterLeading = Invert(s.mClockIdleState);
    const BitState afterSampling =
        s.mSampleEdge == AnalyzerEnums::LeadingEdge ? afterLeading : s.mClockIdleState;
    U32 bit = 0;
    ReadWord word;
    for (U64 edge : clock->GetTransitions()) {
        // In phase 0 this same edge is also sampled below. The trailing edge after a word's last
        // bit returns to idle, so it opens no new word.
        if (bit == 0 && LevelAt(*clock, edge) == afterLeading) {
            word = ReadWord{};
            word.firstEdge = edge;
            word.selected = enable == nullptr || LevelAt(*enable, edge) == s.mEnableActiveLevel;
        }
        if (LevelAt(*clock, edge) != afterSampling) continue;
        // With 8 bits, the first bit goes to shift 7 for MSB first and to 0 for LSB first. The
        // width must be at most 64 for the shift to be defined.
        const U32 shift = s.mBitOrder == AnalyzerEnums::MsbFirst ? s.mBitsPerWord - 1 - bit : bit;
        if (mosi != nullptr && LevelAt(*mosi, edge) == BIT_HIGH) word.mosi |= U64{1} << shift;
        if (miso != nullptr && LevelAt(*miso, edge) == BIT_HIGH) word.miso |= U64{1} << shift;
        // Bits of a word cut off by the end of the lines are never pushed.
        if (++bit == s.mBitsPerWord) {
            words.push_back(word);
            bit = 0;
        }
    }
    return words;
}

ScratchDir::ScratchDir() {
    // Null outside a running test, so create the folder inside one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vornak-sim-") + info->test_suite_name() + "-" + info->name();
    // Parameterized test names contain slashes, which would nest folders.
    for (char& c : name)
        if (c == '/') c = '-';
    mPath = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(mPath);
    std::filesystem::create_directories(mPath);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace simtest
