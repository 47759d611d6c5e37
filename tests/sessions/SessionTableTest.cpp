// The table of named sessions: every name found and unique, every mistake
// named after a rule and drawn differently from its correct twin, a
// correct session the same either way, and every drawing the same from run
// to run (the demos and the diagnostics' tests rely on both).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sessions/Draw.h"
#include "sessions/Sessions.h"

namespace {

// The lines' levels and changes, compared whole.
std::string Shape(const sdkhost::Capture& capture) {
    std::string shape = std::to_string(capture.sampleRate) + "/" + std::to_string(capture.sampleCount);
    for (const sdkhost::CaptureLine& line : capture.lines) {
        shape += "|" + line.name + ":" + (line.initial == BIT_HIGH ? "1" : "0");
        for (U64 sample : line.transitions)
            shape += "," + std::to_string(sample);
    }
    return shape;
}

TEST(SessionTable, NamesAreFoundOnceAndMistakesDifferFromTheirCorrectTwin) {
    std::set<std::string> names;
    ASSERT_FALSE(sessions::AllSessions().empty());
    for (const sessions::Session& session : sessions::AllSessions()) {
        SCOPED_TRACE(session.name);
        EXPECT_TRUE(names.insert(session.name).second) << "a name given twice";
        EXPECT_EQ(sessions::FindSession(session.name), &session);
        EXPECT_NE(std::string(session.what), "");
        const std::string wrong = Shape(sessions::Draw(sessions::Build(session, true)));
        const std::string right = Shape(sessions::Draw(sessions::Build(session, false)));
        EXPECT_EQ(Shape(sessions::Draw(sessions::Build(session, true))), wrong) << "drawn differently twice";
        EXPECT_GT(sessions::Draw(sessions::Build(session, true)).sampleCount, 0u);
        if (std::string(session.rule).empty())
            EXPECT_EQ(wrong, right) << "a correct session has no mistake to leave out";
        else
            EXPECT_NE(wrong, right) << "the mistake of " << session.rule << " is drawn as its correct twin";
    }
    EXPECT_EQ(sessions::FindSession("no-such-session"), nullptr);
}

} // namespace
