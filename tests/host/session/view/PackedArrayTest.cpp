// The packed arrays the page decodes; report-logic.test.js decodes the same
// vectors on the page's side.
#include <gtest/gtest.h>

#include "host/session/view/PackedArray.h"

namespace vornak::view {
namespace {

// One vector: the values to pack and the exact text expected. The name becomes the test's suffix,
// so it must be unique and made of characters GoogleTest accepts in a test name.
struct PackCase {
    const char* name;
    std::vector<U64> values;
    const char* base64;
};

class PackValuesTest : public testing::TestWithParam<PackCase> {};

TEST_P(PackValuesTest, MatchesThePagesVector) {
    const PackCase& c = GetParam();
    // The count is of values, not bytes: the run case has a count of 4 but packs into two bytes.
    const PackedArray packed = PackValues(c.values);
    EXPECT_EQ(packed.count, c.values.size());
    EXPECT_EQ(packed.base64, c.base64);
}

// A literal v is written as the varint 2v, a run as 2n+1 followed by the value. So 5 gives byte
// 0A, and four sixes give 09 06. 300 becomes 600, which needs two bytes, D8 04, low seven bits
// first.
INSTANTIATE_TEST_SUITE_P(Vectors, PackValuesTest,
                         testing::Values(PackCase{"empty", {}, ""}, PackCase{"one", {5}, "Cg=="},
                                         PackCase{"run", {6, 6, 6, 6}, "CQY="},
                                         PackCase{"varint", {300}, "2AQ="},
                                         PackCase{"mixed", {0, 1, 12, 12, 12, 0}, "AAIHDAA="},
                                         PackCase{"wide", {U64{1} << 48}, "gICAgICAgAE="}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PackValues, RunsStartAtThreeEqualValues) {
    EXPECT_EQ(PackValues({7, 7}).base64, "Dg4=");    // two literals, 14 14
    EXPECT_EQ(PackValues({7, 7, 7}).base64, "Bwc="); // a run of three: 7, then the value 7
}

TEST(PackDeltas, StoresDifferencesAndRefusesADescent) {
    // The first value is stored as its difference from zero, so 6, 12, 18, 24 becomes four sixes,
    // which pack as a run.
    EXPECT_EQ(PackDeltas({6, 12, 18, 24}).base64, PackValues({6, 6, 6, 6}).base64);
    EXPECT_EQ(PackDeltas({0, 0, 5}).base64, PackValues({0, 0, 5}).base64);
    // Equal neighbours are fine and give 0, but a descent has no unsigned difference, so it
    // throws.
    EXPECT_THROW(PackDeltas({10, 9}), std::invalid_argument);
}

} // namespace
} // namespace vornak::view
