// The protocols the RF layer knows: a new one is its files and a row here.
#include <algorithm>
#include <cctype>

#include "rf/Dialogues.h"

namespace rf {
namespace {

struct ProtocolRow {
    Protocol protocol;
    const char* name;
    std::unique_ptr<Dialogue> (*make)();
};

const ProtocolRow kProtocols[] = {
    {Protocol::Iso15693, "ISO15693", MakeIso15693Dialogue},
    {Protocol::Iso14443A, "ISO14443A", MakeIso14443ADialogue},
    {Protocol::Iso14443B, "ISO14443B", MakeIso14443BDialogue},
    {Protocol::Felica, "FeliCa", MakeFelicaDialogue},
    // Last: what is shown until the capture tells the protocol.
    {Protocol::Unknown, "unknown", MakeBytesOnlyDialogue},
};

const ProtocolRow& RowOf(Protocol protocol) {
    for (const ProtocolRow& row : kProtocols)
        if (row.protocol == protocol) return row;
    return kProtocols[sizeof kProtocols / sizeof kProtocols[0] - 1];
}

bool SameName(const std::string& a, const char* b) {
    const std::string other = b;
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const char* ProtocolName(Protocol protocol) { return RowOf(protocol).name; }

std::optional<Protocol> ProtocolNamed(const std::string& name) {
    for (const ProtocolRow& row : kProtocols)
        if (SameName(name, row.name)) return row.protocol;
    return std::nullopt;
}

std::vector<Protocol> AllProtocols() {
    std::vector<Protocol> all;
    for (const ProtocolRow& row : kProtocols)
        all.push_back(row.protocol);
    return all;
}

std::unique_ptr<Dialogue> MakeDialogue(Protocol protocol) { return RowOf(protocol).make(); }

} // namespace rf
