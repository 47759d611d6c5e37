// Each rule against SPI traffic: the session of its mistake fires it, and
// the nearest correct session (the same with the mistake put right) fires
// neither it nor anything above a hint. The correct sessions are clean.
#include <set>

#include "DiagnosticsFixture.h"
#include "diagnostics/BusRules.h"
#include "diagnostics/Rules.h"
#include "support/Files.h"

namespace diagtest {
namespace {

// Runs the session catalogue through the diagnosis as two parameterised suites, then checks the
// rule tables themselves. WithRule splits the catalogue by whether a session names a rule: those
// that do are diagnosed with and without their mistake, the others once. The table tests walk
// TrafficRules and BusRules together, so a rule added to either needs a row in the docs and,
// decode-mode apart, a session. The lists hold pointers into what AllSessions returns, so that
// storage must outlive the tests.
std::vector<const sessions::Session*> WithRule(bool mistake) {
    std::vector<const sessions::Session*> list;
    for (const sessions::Session& s : sessions::AllSessions())
        if ((*s.rule != '\0') == mistake) list.push_back(&s);
    return list;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so "rf-field-off"
// becomes "rf_field_off". Two session names differing only in '-' and '_' would collide.
std::string NameOf(const ::testing::TestParamInfo<const sessions::Session*>& info) {
    std::string name = info.param->name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class MistakeSession : public ::testing::TestWithParam<const sessions::Session*> {};

TEST_P(MistakeSession, FiresItsRuleWhereTheFixedSessionFiresNothingAboveAHint) {
    const sessions::Session& s = *GetParam();
    const diag::Diagnosis faulty = DiagnoseSession(s, true);
    EXPECT_TRUE(Has(faulty, s.rule)) << Listing(faulty);
    const diag::Diagnosis fixed = DiagnoseSession(s, false);
    // Checked apart from AboveHint, because a rule that reports a mere hint could still fire and
    // pass the next line.
    EXPECT_FALSE(Has(fixed, s.rule)) << Listing(fixed);
    EXPECT_TRUE(AboveHint(fixed).empty()) << Listing(fixed);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, MistakeSession, ::testing::ValuesIn(WithRule(true)), NameOf);

class CorrectSession : public ::testing::TestWithParam<const sessions::Session*> {};

TEST_P(CorrectSession, ShowsNoFindingAboveAHint) {
    const diag::Diagnosis d = DiagnoseSession(*GetParam(), true);
    EXPECT_TRUE(AboveHint(d).empty()) << Listing(d);
    // A session that decoded to nothing would have no findings either, so at least one request is
    // required. Only "init" may have none: 0 + 1 still exceeds 0.
    EXPECT_GT(d.exchanges.requests + (std::string(GetParam()->name) == "init" ? 1 : 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sessions, CorrectSession, ::testing::ValuesIn(WithRule(false)), NameOf);

TEST(RuleTable, EveryRuleHasTheSessionOfItsMistake) {
    std::set<std::string> shown;
    for (const sessions::Session* s : WithRule(true))
        shown.insert(s->rule);
    // Pointers to the table entries, not copies, because FindRule is compared by address below.
    std::vector<const diag::Rule*> rules;
    for (const std::vector<diag::Rule>* table : {&diag::TrafficRules(), &diag::BusRules()})
        for (const diag::Rule& r : *table)
            rules.push_back(&r);
    for (const diag::Rule* r : rules) {
        // The decoding's own mode is a setting of vornak's, not of the capture.
        if (std::string(r->id) == "decode-mode") continue;
        EXPECT_TRUE(shown.count(r->id) == 1) << r->id << " has no session";
        EXPECT_EQ(diag::FindRule(r->id), r);
        EXPECT_GT(std::string(r->advice).size(), 10u) << r->id;
        EXPECT_GT(std::string(r->source).size(), 10u) << r->id;
    }
}

TEST(RuleTable, EveryRuleIsInTheDocumentsTable) {
    // The search below includes the backticks and cell bars, so an id mentioned in prose or inside
    // a longer id does not count as its row.
    const std::string docs = testsupport::ReadFile(std::string(VORNAK_SOURCE_DIR) + "/docs/diagnostics.md");
    for (const std::vector<diag::Rule>* table : {&diag::TrafficRules(), &diag::BusRules()})
        for (const diag::Rule& r : *table)
            EXPECT_NE(docs.find(std::string("| `") + r.id + "` | "), std::string::npos) << r.id;
}

TEST(RuleTable, IdsAreUnique) {
    std::set<std::string> ids;
    // One set spans both tables, so an id shared between them fails as well.
    for (const std::vector<diag::Rule>* table : {&diag::TrafficRules(), &diag::BusRules()})
        for (const diag::Rule& r : *table)
            EXPECT_TRUE(ids.insert(r.id).second) << r.id;
}

TEST(Findings, RfFieldOffComesFirstWithItsTransmitsAndFrames) {
    const diag::Diagnosis d = DiagnoseSession(*sessions::FindSession("rf-field-off"), true);
    ASSERT_FALSE(d.findings.empty());
    const diag::Finding& f = d.findings.front();
    EXPECT_EQ(f.rule, "rf-field-off") << Listing(d);
    EXPECT_EQ(f.count, 3u);
    EXPECT_EQ(f.frames.size(), 3u);
    EXPECT_FALSE(f.transactions.empty());
    // Three requests without a single answer are gathered into one finding with a count of 3, not
    // three findings.
    EXPECT_EQ(d.exchanges.requests, 3u);
    EXPECT_EQ(d.exchanges.answers, 0u);
    // rfind from position 0 can match only at the start, which makes this a prefix test; the text
    // after "from " is left open.
    EXPECT_EQ(diag::CheckVerdict(d).rfind("verdict: 1 blocker: the RF field was off from ", 0), 0u)
        << diag::CheckVerdict(d);
}

} // namespace
} // namespace diagtest
