// The settings-string archive: round trips, and reads of bad input that
// must fail without moving or changing anything.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SimpleArchive.h>

namespace {

// Writes a fixed series of values into a settings string and reads it back, then feeds broken
// strings that must be refused. WriteAll and ReadAll form a pair: the archive is read in the order
// it was written, so a change to one needs the same change in the other and in kItems. ReadAll
// reports how far it got, which serves both the full round trip and the truncation test. The
// refusal tests check the target, a repeated read and the stored text.
const std::vector<std::string> kStrings{
    "VornakAnalyzer", "",       "two words",           "line\nfeed\ttab",
    "i42 ",           "s3:abc", std::string(300, 'x'), "\xff\x01 trailing "};
// The middle entry stands for a channel left unset; the last has a device id one below the largest
// U64 and a type other than the usual, so neither may be narrowed or dropped.
const std::vector<Channel> kChannels{Channel(0, 3), UNDEFINED_CHANNEL,
                                     Channel(~U64{0} - 1, 7, ANALOG_CHANNEL)};

// Writes one of everything; Check reads it back in the same order.
std::string WriteAll() {
    SimpleArchive archive;
    // The strings include an empty one, control characters, bytes above 0x7F, a trailing blank and
    // two that look like archived items, such as "s3:abc". They come back only if the reader
    // trusts the stored length and does not search for a delimiter.
    for (const std::string& s : kStrings)
        archive << s;
    for (const Channel& c : kChannels)
        archive << c;
    archive << std::numeric_limits<U64>::max();
    archive << std::numeric_limits<U32>::max();
    archive << std::numeric_limits<S64>::min();
    archive << std::numeric_limits<S64>::max();
    archive << std::numeric_limits<S32>::min();
    archive << S32{-1};
    // 0.1 has no exact binary form and 5e-324 is the smallest positive double, so too few written
    // digits would show in the exact comparison on reading.
    for (double d : {0.1, -1e300, 5e-324})
        archive << d;
    archive << true;
    archive << false;
    archive << "from a C string";
    // Becomes a std::string of its own here, since the archive ends with this function.
    return archive.GetString();
}

// Reads as far as it can and counts the items that came back right; stops
// at the first failed read.
int ReadAll(const std::string& text) {
    SimpleArchive archive;
    // No length goes along with c_str(), so a NUL inside the text would cut it short; the test
    // strings contain none.
    archive.SetString(text.c_str());
    int good = 0;
    for (const std::string& expected : kStrings) {
        std::string s;
        if (!(archive >> s)) return good;
        EXPECT_EQ(s, expected);
        ++good;
    }
    for (const Channel& expected : kChannels) {
        // Starts unlike the expected channels, so a read that claims success without storing a
        // value is caught.
        Channel c(1, 1);
        if (!(archive >> c)) return good;
        EXPECT_EQ(c, expected);
        ++good;
    }
    // These starting values likewise differ from what is expected; b2, for one, starts true
    // because false was written.
    U64 u64 = 0;
    U32 u32 = 0;
    S64 s64a = 0, s64b = 0;
    S32 s32a = 0, s32b = 0;
    double d1 = 0, d2 = 0, d3 = 0;
    bool b1 = false, b2 = true;
    const char* text2 = nullptr;
    if (!(archive >> u64)) return good;
    EXPECT_EQ(u64, std::numeric_limits<U64>::max());
    if (!(archive >> u32)) return good + 1;
    EXPECT_EQ(u32, std::numeric_limits<U32>::max());
    // Reads joined in one test count as a group: if s64a succeeds and s64b fails, the result is
    // good + 2, not 3. That is close enough, as callers compare with kItems alone.
    if (!(archive >> s64a) || !(archive >> s64b)) return good + 2;
    EXPECT_EQ(s64a, std::numeric_limits<S64>::min());
    EXPECT_EQ(s64b, std::numeric_limits<S64>::max());
    if (!(archive >> s32a) || !(archive >> s32b)) return good + 4;
    EXPECT_EQ(s32a, std::numeric_limits<S32>::min());
    EXPECT_EQ(s32b, -1);
    if (!(archive >> d1) || !(archive >> d2) || !(archive >> d3)) return good + 6;
    EXPECT_EQ(d1, 0.1);
    EXPECT_EQ(d2, -1e300);
    EXPECT_EQ(d3, 5e-324);
    if (!(archive >> b1) || !(archive >> b2)) return good + 9;
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    if (!(archive >> text2)) return good + 11;
    EXPECT_STREQ(text2, "from a C string");
    return good + 12;
}

// Strings, channels and single values, 23 in all. The 8, 3 and 12 are kept by hand and must follow
// changes to the lists or to WriteAll.
constexpr int kItems = 8 + 3 + 12;

TEST(ArchiveRoundTrip, EveryItemComesBackExactly) { EXPECT_EQ(ReadAll(WriteAll()), kItems); }

// Every cut of a good string must fail somewhere rather than hand back a
// shortened value, and never read past its end (the sanitizers watch).
TEST(ArchiveRoundTrip, EveryTruncationFailsCleanly) {
    const std::string full = WriteAll();
    // Runs from the empty string up to the full text less its last character, so even a missing
    // final delimiter must make a read fail.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n));
        EXPECT_LT(ReadAll(full.substr(0, n)), kItems);
    }
}

TEST(ArchiveRoundTrip, SetStringStartsReadingAfresh) {
    SimpleArchive archive;
    archive << U32{7};
    // Copied out first, so the text given to SetString does not rest on the archive's own storage.
    const std::string text = archive.GetString();
    archive.SetString(text.c_str());
    U32 a = 0, b = 0;
    ASSERT_TRUE(archive >> a);
    // The one item has been used up, so b stays 0 until SetString starts over with the same text.
    EXPECT_FALSE(archive >> b);
    archive.SetString(text.c_str());
    ASSERT_TRUE(archive >> b);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
    // A null string counts as empty: the read fails and a is left alone.
    archive.SetString(nullptr);
    EXPECT_FALSE(archive >> a);
}

// Signed and unsigned integers share one form: a value reads back into any
// type that holds it, as the settings string relies on.
TEST(ArchiveRoundTrip, IntegersReadIntoAnyTypeThatHoldsThem) {
    SimpleArchive archive;
    archive << S32{1};
    archive << U32{64};
    U32 a = 0;
    S64 b = 0;
    ASSERT_TRUE(archive >> a);
    ASSERT_TRUE(archive >> b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 64);
}

// Names the C++ type to read into, since a table row can carry a value but not a type.
enum class Kind { U64T, U32T, S64T, S32T, DoubleT, BoolT, StringT, ChannelT };

struct BadInput {
    const char* name;
    std::string text;
    Kind kind;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BadInput; failures
// then show the row's name.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ArchiveRefuses : public ::testing::TestWithParam<BadInput> {};

// Attempts the read twice: a failed read must leave both the target and the
// read position as they were.
template <class T> void ExpectRefused(SimpleArchive& archive, T sentinel) {
    T target = sentinel;
    EXPECT_FALSE(archive >> target);
    EXPECT_EQ(target, sentinel);
    EXPECT_FALSE(archive >> target);
}

TEST_P(ArchiveRefuses, ReadsFalseAndChangesNothing) {
    const BadInput& c = GetParam();
    SimpleArchive archive;
    archive.SetString(c.text.c_str());
    switch (c.kind) {
    case Kind::U64T:
        // T is given outright because the literal would otherwise deduce int, which is not the
        // type being tested.
        ExpectRefused<U64>(archive, 99);
        break;
    case Kind::U32T:
        ExpectRefused<U32>(archive, 99);
        break;
    case Kind::S64T:
        ExpectRefused<S64>(archive, 99);
        break;
    case Kind::S32T:
        ExpectRefused<S32>(archive, 99);
        break;
    case Kind::DoubleT:
        ExpectRefused<double>(archive, 99.5);
        break;
    case Kind::BoolT:
        ExpectRefused<bool>(archive, true);
        break;
    case Kind::StringT:
        ExpectRefused<std::string>(archive, "keep");
        break;
    case Kind::ChannelT:
        ExpectRefused<Channel>(archive, Channel(5, 5));
        break;
    }
    // Refused reads must also leave the archive's text whole, including the part already looked
    // at.
    EXPECT_EQ(std::string(archive.GetString()), c.text);
}

// Number rows sit one step past a limit: 18446744073709551616 is 2^64, and -2147483649 is one
// below the smallest S32. HugeLength is 2^64 - 1, which would wrap if added to a position before
// the bounds check. In "s2:abc " the length ends at b, leaving c where the closing blank belongs.
// "c1 2 " lacks the channel type, and 7 is not a valid one.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ArchiveRefuses,
    ::testing::Values(
        BadInput{"EmptyU64", "", Kind::U64T}, BadInput{"EmptyString", "", Kind::StringT},
        BadInput{"EmptyChannel", "", Kind::ChannelT}, BadInput{"BlanksOnly", "   ", Kind::S32T},
        BadInput{"NoDigits", "i ", Kind::U32T}, BadInput{"TrailingJunk", "i12x ", Kind::U32T},
        BadInput{"NoClosingBlank", "i12", Kind::U32T}, BadInput{"SignOnly", "i- ", Kind::S32T},
        BadInput{"U64Overflow", "i18446744073709551616 ", Kind::U64T},
        BadInput{"WiderThanU32", "i4294967296 ", Kind::U32T},
        BadInput{"NegativeIntoUnsigned", "i-1 ", Kind::U64T},
        BadInput{"AboveS64", "i9223372036854775808 ", Kind::S64T},
        BadInput{"BelowS64", "i-9223372036854775809 ", Kind::S64T},
        BadInput{"BelowS32", "i-2147483649 ", Kind::S32T}, BadInput{"IntegerAsString", "i5 ", Kind::StringT},
        BadInput{"StringAsInteger", "s1:5 ", Kind::U32T}, BadInput{"DoubleAsInteger", "d1.5 ", Kind::U32T},
        BadInput{"LengthBeyondTheEnd", "s10:abc ", Kind::StringT},
        BadInput{"HugeLength", "s18446744073709551615:a ", Kind::StringT},
        BadInput{"LengthOverflow", "s99999999999999999999:a ", Kind::StringT},
        BadInput{"NoColon", "s3abc ", Kind::StringT}, BadInput{"LengthTooShort", "s2:abc ", Kind::StringT},
        BadInput{"ChannelShort", "c1 2 ", Kind::ChannelT},
        BadInput{"ChannelIndexTooWide", "c1 4294967296 1 ", Kind::ChannelT},
        BadInput{"ChannelBadType", "c1 2 7 ", Kind::ChannelT},
        BadInput{"ChannelNegative", "c-1 2 1 ", Kind::ChannelT}, BadInput{"BoolTwo", "b2 ", Kind::BoolT},
        BadInput{"BoolLong", "b10 ", Kind::BoolT}, BadInput{"DoubleWord", "dabc ", Kind::DoubleT},
        BadInput{"DoubleTrailingJunk", "d1.5x ", Kind::DoubleT}),
    [](const ::testing::TestParamInfo<BadInput>& p) { return p.param.name; });

TEST(ArchiveRefuses, AFailedReadLeavesTheItemForTheRightType) {
    SimpleArchive archive;
    // 2^32, one more than a U32 holds. The narrow read must give up without consuming it, or the
    // wide read would find nothing.
    archive.SetString("i4294967296 ");
    U32 narrow = 1;
    U64 wide = 0;
    EXPECT_FALSE(archive >> narrow);
    ASSERT_TRUE(archive >> wide);
    EXPECT_EQ(wide, 4294967296u);
}

} // namespace
