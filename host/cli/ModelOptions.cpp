#include "host/cli/ModelOptions.h"

#include <cstdlib>

#include "diagnostics/ChipFacts.h"
#include "host/io/Errors.h"
#include "rf/RfProtocol.h"

namespace vornak {

namespace {

rf::Protocol ProtocolOf(U8 iso) {
    if ((iso & diag::chip::kNfcMode) != 0) return rf::Protocol::Unknown;
    const U8 mode = iso & 0x1F;
    if (mode <= 0x07) return rf::Protocol::Iso15693;
    if (mode <= 0x0B) return rf::Protocol::Iso14443A;
    if (mode <= 0x0F) return rf::Protocol::Iso14443B;
    return rf::Protocol::Felica;
}

U8 ParseIsoControl(const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value > 0xFF || text[0] == '-')
        BadInput("--iso-control " + text +
                 " is not a register value: give 0x00 to 0xFF (0x02 ISO15693, 0x88 "
                 "ISO14443A, 0x0C ISO14443B, 0x1A FeliCa)");
    const U8 iso = static_cast<U8>(value);
    if (diag::chip::IsReservedIsoMode(iso))
        BadInput("--iso-control " + text +
                 ": its bits 4-0 name no protocol (hexadecimal needs 0x, as in 0x88)");
    return iso;
}

} // namespace

void ModelOptions::Add(CLI::App& command) {
    command
        .add_option("--iso-control", isoControl,
                    "For a capture that starts after the set-up: the ISO Control value the chip holds at its "
                    "start (0x02 ISO15693, 0x88 ISO14443A, ...), until the capture writes or reads it")
        ->type_name("VALUE");
    command
        .add_option("--protocol", protocol,
                    "The same by protocol, with its usual ISO Control: " + diag::chip::ProtocolChoices())
        ->type_name("NAME");
}

ModelSeed ModelOptions::Seed() const {
    ModelSeed seed;
    std::optional<U8> named;
    if (!protocol.empty()) {
        named = diag::chip::IsoControlForProtocol(protocol);
        if (!named) BadInput("--protocol " + protocol + " is not one of " + diag::chip::ProtocolChoices());
    }
    if (!isoControl.empty()) {
        seed.isoControl = ParseIsoControl(isoControl);
        if (named && ProtocolOf(*named) != ProtocolOf(*seed.isoControl))
            BadInput("--iso-control " + isoControl + " selects " +
                     rf::ProtocolName(ProtocolOf(*seed.isoControl)) + ", not " + protocol);
        return seed;
    }
    seed.isoControl = named;
    seed.exact = false;
    return seed;
}

} // namespace vornak
