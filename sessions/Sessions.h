// Named TRF7970A sessions, for demos, tests and seeing what a fault looks
// like: correct ones (start-up, an ISO15693 inventory with and without a
// tag, ISO14443A from REQA to SELECT, ISO14443B, FeliCa) and one for each
// mistake the diagnostics know, named after its rule, each with the
// nearest correct session beside it.
#pragma once

#include <string>
#include <vector>

#include "sessions/Script.h"

namespace sessions {

struct Session {
    const char* name;
    const char* what;
    // The rule the mistake fires; empty for a correct session.
    const char* rule;
    // Writes the session: with `mistake` false, a mistake's session comes out
    // as the nearest correct one (a correct session ignores it).
    void (*build)(Script& script, bool mistake);
    // How to decode the capture, where the defaults do not do ("--enable none").
    const char* decode = "";
};

const std::vector<Session>& AllSessions();
const Session* FindSession(const std::string& name);
Script Build(const Session& session, bool mistake = true);

} // namespace sessions
