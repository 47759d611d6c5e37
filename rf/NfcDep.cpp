#include "rf/NfcDep.h"

namespace rf::nfcdep {
namespace {

constexpr std::size_t kNfcId3Size = 10;
constexpr std::uint8_t kPpGeneralBytes = 0x02;
constexpr std::uint8_t kPpNad = 0x01;
constexpr std::uint8_t kPfbMoreInformation = 0x10;
constexpr std::uint8_t kPfbNad = 0x08;
constexpr std::uint8_t kPfbDid = 0x04;
constexpr std::uint8_t kPfbNack = 0x10;
constexpr std::uint8_t kPfbTimeout = 0x10;
const Bytes kLlcpMagic = {0x46, 0x66, 0x6D};

enum class Pdu {
    AtrReq,
    AtrRes,
    WupReq,
    WupRes,
    PslReq,
    PslRes,
    DepReq,
    DepRes,
    DslReq,
    DslRes,
    RlsReq,
    RlsRes
};

struct PduRow {
    std::uint8_t cmd1;
    Pdu pdu;
    const char* name;
};

const PduRow kPdus[] = {
    {0x00, Pdu::AtrReq, "ATR_REQ"}, {0x01, Pdu::AtrRes, "ATR_RES"}, {0x02, Pdu::WupReq, "WUP_REQ"},
    {0x03, Pdu::WupRes, "WUP_RES"}, {0x04, Pdu::PslReq, "PSL_REQ"}, {0x05, Pdu::PslRes, "PSL_RES"},
    {0x06, Pdu::DepReq, "DEP_REQ"}, {0x07, Pdu::DepRes, "DEP_RES"}, {0x08, Pdu::DslReq, "DSL_REQ"},
    {0x09, Pdu::DslRes, "DSL_RES"}, {0x0A, Pdu::RlsReq, "RLS_REQ"}, {0x0B, Pdu::RlsRes, "RLS_RES"},
};

const char* const kLengthReductions[] = {"64", "128", "192", "254"};
const char* const kBitRates[] = {"106", "212", "424", "848", "1695", "3390", "6780", "RFU"};

const PduRow* Find(const Bytes& pdu) {
    if (pdu.size() < 2) return nullptr;
    const bool request = pdu[0] == kRequest;
    if (!request && pdu[0] != kResponse) return nullptr;
    for (const PduRow& row : kPdus)
        if (row.cmd1 == pdu[1] && ((row.cmd1 & 1) == 0) == request) return &row;
    return nullptr;
}

std::string PpText(std::uint8_t pp) {
    std::string text = "frames up to " + std::string(kLengthReductions[(pp >> 4) & 0x3]) + " bytes";
    if (pp & kPpGeneralBytes) AppendNote(text, "general bytes");
    if (pp & kPpNad) AppendNote(text, "NAD");
    return WithNote(Hex8(pp), text);
}

// ATR_REQ and ATR_RES: NFCID3, DID, BS, BR, (TO for the target), PP, general bytes.
void DecodeAtr(const Bytes& pdu, bool target, Decoded& out, std::string& detail) {
    const std::size_t fixed = 2 + kNfcId3Size + 4 + (target ? 1 : 0);
    if (pdu.size() < fixed) {
        detail = " (truncated)";
        AddField(out, "bytes", HexBytes(pdu));
        return;
    }
    const Bytes nfcid3 = Slice(pdu, 2, kNfcId3Size);
    std::size_t pos = 2 + kNfcId3Size;
    AddField(out, "nfcid3", HexBytes(nfcid3));
    AddField(out, "did", std::to_string(pdu[pos++]));
    AddField(out, "bs", Hex8(pdu[pos++]));
    AddField(out, "br", Hex8(pdu[pos++]));
    if (target) AddField(out, "to", Hex8(pdu[pos++]));
    const std::uint8_t pp = pdu[pos++];
    AddField(out, "pp", PpText(pp));
    const Bytes general = SliceFrom(pdu, pos);
    std::string notes = "NFCID3 " + HexBytes(nfcid3);
    if (!general.empty()) {
        AddField(out, "general bytes", HexBytes(general));
        if (Slice(general, 0, kLlcpMagic.size()) == kLlcpMagic) AppendNote(notes, "LLCP");
    }
    detail = " (" + notes + ")";
}

void DecodeDep(const Bytes& pdu, Decoded& out, std::string& detail) {
    if (pdu.size() < 3) {
        detail = " (truncated)";
        return;
    }
    const std::uint8_t pfb = pdu[2];
    std::size_t pos = 3;
    std::string kind;
    std::string notes;
    switch (pfb >> 5) {
    case 0:
        kind = "I-PDU " + std::to_string(pfb & 0x03);
        if (pfb & kPfbMoreInformation) AppendNote(notes, "more information");
        break;
    case 2:
        kind = std::string((pfb & kPfbNack) ? "NACK" : "ACK") + " " + std::to_string(pfb & 0x03);
        break;
    case 4:
        kind = (pfb & kPfbTimeout) ? "RTOX" : "ATN";
        break;
    default:
        kind = "RFU PDU";
        break;
    }
    AddField(out, "pfb", WithNote(Hex8(pfb), kind));
    if ((pfb & kPfbDid) && pos < pdu.size()) {
        AddField(out, "did", std::to_string(pdu[pos]));
        AppendNote(notes, "DID " + std::to_string(pdu[pos++]));
    }
    if ((pfb & kPfbNad) && pos < pdu.size()) AddField(out, "nad", Hex8(pdu[pos++]));
    const Bytes data = SliceFrom(pdu, pos);
    if (kind == "RTOX" && !data.empty())
        AppendNote(notes, "RTOX " + std::to_string(data[0] & 0x3F));
    else if ((pfb >> 5) == 0)
        AppendNote(notes, Count(data.size(), "byte", "bytes"));
    if (!data.empty()) AddField(out, "data", HexBytes(data));
    detail = " " + WithNote(kind, notes);
}

} // namespace

bool IsPdu(const Bytes& pdu) { return Find(pdu) != nullptr; }

bool DecodePdu(const Bytes& pdu, Decoded& out) {
    const PduRow* row = Find(pdu);
    if (!row) return false;
    AddField(out, "command", WithNote(Hex8(pdu[0]) + " " + Hex8(pdu[1]), row->name));
    std::string detail;
    switch (row->pdu) {
    case Pdu::AtrReq:
    case Pdu::AtrRes:
        DecodeAtr(pdu, row->pdu == Pdu::AtrRes, out, detail);
        break;
    case Pdu::PslReq:
        if (pdu.size() >= 5) {
            const std::uint8_t brs = pdu[3];
            AddField(out, "did", std::to_string(pdu[2]));
            AddField(out, "brs",
                     Hex8(brs) + " (to initiator " + kBitRates[brs & 0x7] + ", to target " +
                         kBitRates[(brs >> 3) & 0x7] + " kbit/s)");
            AddField(out, "fsl", std::string(kLengthReductions[pdu[4] & 0x3]) + " bytes");
        }
        break;
    case Pdu::DepReq:
    case Pdu::DepRes:
        DecodeDep(pdu, out, detail);
        break;
    case Pdu::WupReq:
    case Pdu::WupRes:
    case Pdu::PslRes:
    case Pdu::DslReq:
    case Pdu::DslRes:
    case Pdu::RlsReq:
    case Pdu::RlsRes:
        if (pdu.size() > 2) AddField(out, "did", std::to_string(pdu[2]));
        break;
    }
    out.summary = row->name + detail;
    if (pdu[0] == kRequest) out.command = row->name;
    return true;
}

} // namespace rf::nfcdep
