// The pieces the sessions are made of: a protocol's set-up and the
// exchanges of each protocol, as a correct driver makes them. The mistakes
// change one thing in them.
#pragma once

#include <optional>
#include <vector>

#include "sessions/Script.h"
#include "sessions/Sessions.h"

namespace sessions::parts {

// Answers of tags, as examples: an ISO15693 inventory response (flags, DSFID,
// UID low byte first), an ATQA, a UID CL1 with its BCC, a SAK, an ATQB and a
// FeliCa polling response.
extern const Bytes kInventoryAnswer;
extern const Bytes kAtqa;
extern const Bytes kUidCl1;
extern const Bytes kSak;
extern const Bytes kAtqb;
extern const Bytes kFelicaAnswer;

// What a protocol's set-up writes after the start-up.
struct SetUp {
    U8 chipStatus = 0x20;         // RF on, full power, 3 V
    std::optional<U8> isoControl; // none: not written
    std::optional<U8> modulator;  // written after ISO Control
    std::optional<U8> nfcTargetLevel = U8{0x00};
    double guardMs = 0; // the pause after
};
void Apply(Script& s, const SetUp& setUp);

// The set-ups of TI's reader firmware per protocol, each with its guard time.
SetUp Iso15693();  // ISO Control 0x02, OOK, 1.5 ms
SetUp Iso14443A(); // ISO Control 0x88, OOK, 6 ms
SetUp Iso14443B(); // ISO Control 0x0C, ASK 10 %, 6 ms
SetUp Felica();    // ISO Control 0x1A, ASK 10 %, 21 ms

// SELECT of cascade level 1 for kUidCl1: SEL, NVB 0x70, UID and BCC.
Bytes SelectFrame();
// A 1-slot inventory and its answer.
void Inventory(Script& s, U8 flags = 0x26);
// ISO14443A from REQA to SELECT (ISO Control back to 0x08 for SELECT), the
// SAK read; `select` false stops after the UID.
void ReqaToSelect(Script& s, bool select = true, const Bytes& sak = kSak);

// The sessions that show no mistake.
std::vector<Session> CorrectSessions();
// One session per mistake.
std::vector<Session> LinkMistakes();
std::vector<Session> TransmitMistakes();
std::vector<Session> ProtocolMistakes();
std::vector<Session> BusMistakes();

} // namespace sessions::parts
