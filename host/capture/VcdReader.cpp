// The value changes of a VCD file, after its header.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "host/capture/CaptureError.h"
#include "host/capture/Delivery.h"
#include "host/capture/MemoryPlan.h"
#include "host/capture/Readers.h"
#include "host/capture/TimeScale.h"
#include "host/capture/VcdHeader.h"

namespace vornak {

namespace {

constexpr S8 kNotAValue = -2;
constexpr S8 kUnknown = -1;

// Value characters: 0 and 1, the strengths read as levels, and the ones that
// say the level is not known (x, z and the nine-valued logic's u, w, -).
constexpr std::array<S8, 256> MakeValueTable() {
    std::array<S8, 256> table{};
    for (auto& v : table)
        v = kNotAValue;
    table['0'] = table['l'] = table['L'] = 0;
    table['1'] = table['h'] = table['H'] = 1;
    for (char c : {'x', 'X', 'z', 'Z', 'u', 'U', 'w', 'W', '-'})
        table[static_cast<unsigned char>(c)] = kUnknown;
    return table;
}
constexpr std::array<S8, 256> kValueOf = MakeValueTable();

S8 ValueOf(char c) { return kValueOf[static_cast<unsigned char>(c)]; }

// Eight decimal digits at once, the first the most significant; false when
// any of them is not a digit.
bool EightDigits(const char* text, U64& value) {
    U64 v;
    std::memcpy(&v, text, 8);
    const U64 high = v & 0xF0F0F0F0F0F0F0F0ULL;
    const U64 aboveNine = (v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL;
    if (high != 0x3030303030303030ULL || aboveNine != 0x3030303030303030ULL) return false;
    v -= 0x3030303030303030ULL;
    v = v * 10 + (v >> 8); // pairs of digits
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    value = v;
    return true;
}

class BodyReader {
  public:
    BodyReader(TokenStream& tokens, VcdHeader& header, bool needGcd)
        : mTokens(tokens), mHeader(header), mTracks(header.lineNames.size()), mNeedGcd(needGcd) {}

    void Run();
    std::vector<LevelTrack>& Tracks() { return mTracks; }
    // Called when a later time begins, with that time: every change before
    // it is final then.
    void OnNewTime(std::function<void(U64)> call) { mOnNewTime = std::move(call); }
    U64 Offset() const { return mTokens.Offset(); }
    U64 LastTime() const { return mNow; }
    // Whether the last timestamp carries no value: it marks the end then.
    bool LastTimeBare() const { return !mValueAtNow; }
    U64 Gcd() const { return mGcd.Value(); }
    U64 UnknownValues() const { return mUnknown; }

  private:
    enum class Block { None, Values, Off, Comment, Other };

    void Time(std::string_view token);
    const VcdVar& VarOf(std::string_view id) {
        const U32 var = mHeader.ids.Find(id);
        if (var == VcdIdentifiers::kNone) UnknownIdentifier(id);
        return mHeader.vars[var];
    }
    [[noreturn]] void UnknownIdentifier(std::string_view id) const;
    void Scalar(std::string_view token);
    void Vector(std::string_view token);
    void SkipValue();
    void Keyword(std::string_view token);
    void SetBit(U32 line, S8 value) {
        if (value == kUnknown)
            ++mUnknown;
        else
            mTracks[line].Set(mNow, value == 1 ? BIT_HIGH : BIT_LOW);
    }

    TokenStream& mTokens;
    VcdHeader& mHeader;
    std::vector<LevelTrack> mTracks;
    bool mNeedGcd;
    GcdAccumulator mGcd;
    U64 mNow = 0;
    bool mSawTime = false;
    U64 mUnknown = 0;
    bool mValueAtNow = false; // a bit value came after the last timestamp
    Block mBlock = Block::None;
    std::string mValue; // a vector value, kept while its identifier is read
    std::function<void(U64)> mOnNewTime;
};

void BodyReader::Run() {
    std::string_view t;
    while (mTokens.Next(t)) {
        if (mBlock == Block::Comment || mBlock == Block::Other) {
            if (t == "$end") mBlock = Block::None;
            continue;
        }
        switch (t[0]) {
        case '#':
            Time(t);
            break;
        case 'b':
        case 'B':
            Vector(t);
            break;
        case 'r':
        case 'R':
        case 's':
        case 'S':
            SkipValue();
            break;
        case '$':
            Keyword(t);
            break;
        default:
            Scalar(t);
            break;
        }
    }
    if (mBlock != Block::None) mTokens.Fail("truncated: a section has no $end at the end of the file");
    if (!mSawTime) CaptureFailure(mTokens.FileName(), "", "no timestamps: the file holds no value changes");
}

void BodyReader::Time(std::string_view token) {
    if (token.size() < 2 || token.size() > 21)
        mTokens.Fail("bad timestamp '" + std::string(token.substr(0, 40)) + "'");
    // Nineteen digits always fit in 64 bits; only a twentieth can overflow.
    U64 time = 0;
    std::size_t i = 1;
    if (token.size() >= 9 && EightDigits(token.data() + 1, time)) i = 9;
    const std::size_t safe = std::min<std::size_t>(token.size(), 20);
    for (; i < safe; ++i) {
        const unsigned digit = static_cast<unsigned>(token[i] - '0');
        if (digit > 9) mTokens.Fail("bad timestamp '" + std::string(token) + "'");
        time = time * 10 + digit;
    }
    if (token.size() == 21) {
        const unsigned digit = static_cast<unsigned>(token[20] - '0');
        if (digit > 9 || time > (~U64{0} - digit) / 10)
            mTokens.Fail("bad timestamp '" + std::string(token) + "'");
        time = time * 10 + digit;
    }
    if (time < mNow)
        mTokens.Fail("time goes backwards: #" + std::to_string(time) + " after #" + std::to_string(mNow));
    if (mOnNewTime && time > mNow) mOnNewTime(time);
    if (time > mNow) mValueAtNow = false;
    mNow = time;
    mSawTime = true;
    if (mNeedGcd) mGcd.Add(time);
}

void BodyReader::UnknownIdentifier(std::string_view id) const {
    if (id.empty()) mTokens.Fail("a value without an identifier");
    mTokens.Fail("unknown identifier '" + std::string(id.substr(0, 40)) + "'");
}

void BodyReader::Scalar(std::string_view token) {
    const S8 value = ValueOf(token[0]);
    if (value == kNotAValue) mTokens.Fail("unexpected '" + std::string(token.substr(0, 40)) + "'");
    const VcdVar& var = VarOf(token.substr(1));
    if (var.ignored || mBlock == Block::Off) return;
    mValueAtNow = true;
    if (var.width == 1) return SetBit(var.firstLine, value);
    // A scalar on a vector is its lowest bit, extended as a one-digit vector.
    for (U32 k = 0; k < var.width; ++k)
        SetBit(var.firstLine + k, k == (var.leftIsHigh ? 0 : var.width - 1) || value == kUnknown ? value : 0);
}

void BodyReader::Vector(std::string_view token) {
    mValue.assign(token.data() + 1, token.size() - 1);
    std::string_view id;
    // A file cut after a value ends there: what came before is whole.
    if (!mTokens.Next(id)) {
        if (mTokens.LastLineCut()) return;
        mTokens.Fail("truncated: vector value without an identifier");
    }
    const VcdVar& var = VarOf(id);
    if (mValue.empty()) mTokens.Fail("empty vector value for '" + std::string(id) + "'");
    if (var.ignored) return;
    if (mValue.size() > var.width)
        mTokens.Fail("value of " + std::to_string(mValue.size()) + " bits for a " +
                     std::to_string(var.width) + "-bit variable");
    for (char c : mValue)
        if (ValueOf(c) == kNotAValue) mTokens.Fail("bad vector value 'b" + mValue.substr(0, 40) + "'");
    if (mBlock == Block::Off) return;
    mValueAtNow = true;
    // Missing high digits repeat x or z, else are 0.
    const S8 extension = ValueOf(mValue[0]) == kUnknown ? kUnknown : 0;
    const std::size_t n = mValue.size();
    for (U32 j = 0; j < var.width; ++j) { // j counts from the rightmost digit
        const S8 value = j < n ? ValueOf(mValue[n - 1 - j]) : extension;
        SetBit(var.firstLine + (var.leftIsHigh ? j : var.width - 1 - j), value);
    }
}

void BodyReader::SkipValue() {
    std::string_view id;
    if (!mTokens.Next(id)) {
        if (mTokens.LastLineCut()) return;
        mTokens.Fail("truncated: value without an identifier");
    }
    const VcdVar& var = VarOf(id);
    if (!var.ignored) mTokens.Fail("a real or string value for the bit variable '" + std::string(id) + "'");
}

void BodyReader::Keyword(std::string_view token) {
    if (token == "$end") {
        mBlock = Block::None;
    } else if (token == "$dumpvars" || token == "$dumpall" || token == "$dumpon") {
        mBlock = Block::Values;
    } else if (token == "$dumpoff") {
        mBlock = Block::Off; // its values are all x: the levels stay
    } else if (token == "$comment") {
        mBlock = Block::Comment;
    } else {
        mBlock = Block::Other;
    }
}

} // namespace

namespace {

void AddBodyWarnings(sdkhost::Capture& capture, const VcdHeader& header, BodyReader& body,
                     const TokenStream& tokens) {
    std::string silent;
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        if (!body.Tracks()[i].Known()) silent += (silent.empty() ? "" : ", ") + header.lineNames[i];
    if (body.UnknownValues() != 0)
        capture.warnings.push_back(std::to_string(body.UnknownValues()) +
                                   " values x or z kept the level before them");
    if (!silent.empty()) capture.warnings.push_back("never given a level, shown low: " + silent);
    if (tokens.LastLineCut()) capture.warnings.push_back(tokens.CutWarning());
}

// A read the transition budget stopped: how far into the file, and how
// often each line had changed by then.
[[noreturn]] void OverBudget(const InputFile& file, const VcdHeader& header, BodyReader& body,
                             const sdkhost::Capture* capture, const sdkhost::TransitionBudgetExceeded& over) {
    ReadSoFar read;
    read.unit = ReadSoFar::Unit::Bytes;
    read.done = body.Offset();
    read.total = file.Size();
    for (std::size_t i = 0; i < body.Tracks().size(); ++i)
        read.Add(i, header.lineNames[i], body.Tracks()[i].Changes());
    if (capture != nullptr)
        for (std::size_t i = 0; i < capture->lines.size(); ++i)
            read.Add(i, header.lineNames[i], capture->lines[i].transitions.size());
    OverMemoryBudget(file.Name(), over, read);
}

// Read whole: the times become samples once all of them are known.
std::shared_ptr<sdkhost::Capture> ReadVcd(InputFile& file, const ReadOptions& options, TokenStream& tokens,
                                          VcdHeader& header) {
    // The gcd of the times matters only where the unit alone gives no rate.
    BodyReader body(tokens, header, options.rate != 0 || !UnitRateFits(header.unitFs));
    try {
        body.Run();
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        OverBudget(file, header, body, nullptr, over);
    }

    auto capture = std::make_shared<sdkhost::Capture>();
    capture->format = "vcd";
    capture->source = file.Name();
    capture->warnings = header.warnings;
    capture->lines.resize(header.lineNames.size());
    for (std::size_t i = 0; i < capture->lines.size(); ++i)
        capture->lines[i].name = header.lineNames[i];
    AddBodyWarnings(*capture, header, body, tokens);

    const SampleScale scale = ChooseSampleScale(header.unitFs, body.Gcd(), options.rate);
    try {
        FinishTimedCapture(*capture, body.Tracks(), scale, body.LastTime(), body.LastTimeBare());
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        OverBudget(file, header, body, nullptr, over);
    }
    return capture;
}

} // namespace

namespace {

// Hands a VCD's changes over as it is read, where its time unit is the
// sample period (no rate has to be found from all the times first): at a
// new time every change before it is final. Nothing goes before every
// line has a level, since a line's first level is its initial one.
class VcdDelivery {
  public:
    VcdDelivery(BodyReader& body, sdkhost::Capture& capture)
        : mBody(body), mCapture(capture), mOut(capture) {}

    void AtNewTime(U64 time) {
        if (mBody.Offset() < mNextOffset) return;
        mNextOffset = mBody.Offset() + kStretch;
        if (!mStarted) {
            for (const LevelTrack& track : mBody.Tracks())
                if (!track.Known()) return;
        }
        Hand(time);
    }
    // The rest, and the end.
    void Finish(U64 samples) {
        Hand(samples);
        mOut.Finish(samples);
    }

  private:
    static constexpr U64 kStretch = U64{1} << 20; // bytes of text between two hand-overs

    void Hand(U64 samples) {
        std::vector<LevelTrack>& tracks = mBody.Tracks();
        std::vector<sdkhost::TransitionList> pending(tracks.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (!mStarted) mCapture.lines[i].initial = tracks[i].Initial();
            pending[i] = tracks[i].TakeTimes();
        }
        mStarted = true;
        mOut.Deliver(pending, samples);
    }

    BodyReader& mBody;
    sdkhost::Capture& mCapture;
    Delivery mOut;
    U64 mNextOffset = 0;
    bool mStarted = false;
};

} // namespace

void ReadVcd(InputFile& file, const ReadOptions& options, sdkhost::Capture& capture) {
    const bool needGcd = options.rate != 0;
    TokenStream tokens(file);
    VcdHeader header = ReadVcdHeader(tokens);
    if (!capture.feed || needGcd || !UnitRateFits(header.unitFs)) {
        std::shared_ptr<sdkhost::Capture> whole = ReadVcd(file, options, tokens, header);
        std::shared_ptr<sdkhost::CaptureFeed> feed = std::move(capture.feed);
        const U64 samples = whole->sampleCount;
        capture = std::move(*whole);
        capture.feed = std::move(feed);
        if (capture.feed) capture.feed->Finish(capture, samples);
        return;
    }
    capture.format = "vcd";
    capture.source = file.Name();
    capture.sampleRate = ChooseSampleScale(header.unitFs, 0, 0).rate;
    capture.lines.resize(header.lineNames.size());
    for (std::size_t i = 0; i < capture.lines.size(); ++i)
        capture.lines[i].name = header.lineNames[i];
    BodyReader body(tokens, header, false);
    VcdDelivery out(body, capture);
    body.OnNewTime([&out](U64 time) { out.AtNewTime(time); });
    try {
        body.Run();
    } catch (const sdkhost::TransitionBudgetExceeded& over) {
        OverBudget(file, header, body, &capture, over);
    }
    capture.warnings = header.warnings;
    AddBodyWarnings(capture, header, body, tokens);
    if (body.LastTime() == ~U64{0})
        CaptureFailure(capture.source, "", "the capture is too long for 64-bit sample numbers");
    // A closing timestamp without values is the end, as the writer makes it.
    out.Finish(body.LastTimeBare() && body.LastTime() != 0 ? body.LastTime() : body.LastTime() + 1);
}

std::shared_ptr<sdkhost::Capture> ReadVcd(InputFile& file, const ReadOptions& options) {
    TokenStream tokens(file);
    VcdHeader header = ReadVcdHeader(tokens);
    return ReadVcd(file, options, tokens, header);
}

} // namespace vornak
