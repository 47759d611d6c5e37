/*
 * Joins the correct sessions and the groups of mistakes into one list, built on first use and then
 * kept, finds a session in it by name, and runs its builder on a fresh script.
 */
#include "sessions/Parts.h"

namespace sessions {

const std::vector<Session>& AllSessions() {
    static const std::vector<Session> all = [] {
        std::vector<Session> list = parts::CorrectSessions();
        for (std::vector<Session> more : {parts::LinkMistakes(), parts::TransmitMistakes(),
                                          parts::ProtocolMistakes(), parts::BusMistakes()})
            list.insert(list.end(), more.begin(), more.end());
        return list;
    }();
    return all;
}

const Session* FindSession(const std::string& name) {
    // The first match wins, and the pointer stays good because the static list never changes.
    for (const Session& s : AllSessions())
        if (name == s.name) return &s;
    return nullptr;
}

Script Build(const Session& session, bool mistake) {
    Script script;
    session.build(script, mistake);
    return script;
}

} // namespace sessions
