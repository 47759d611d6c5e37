/*
 * Turns the text of --iso-control into the seed the chip model starts from. Add binds the option
 * to the isoControl string, which parsing fills and Seed then reads. Seed tells a number from a
 * protocol's name by the first character, and text that fits neither is refused as bad input.
 */
#include "host/cli/ModelOptions.h"

#include <cctype>
#include <cstdlib>

#include "diagnostics/ChipFacts.h"
#include "host/io/Errors.h"

namespace vornak {

namespace {

constexpr const char* kExamples = "0x02 ISO15693, 0x88 ISO14443A, 0x0C ISO14443B, 0x1A FeliCa";

U8 ParseValue(const std::string& text) {
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: 0x88 is 136, plain 88 is decimal (0x58) and 010 is
    // octal 8.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // strtoul negates a text with a minus in unsigned arithmetic, which could land in range, so
    // the sign is refused by itself. An overflow gives ULONG_MAX, which the 0xFF limit catches.
    if (*end != '\0' || value > 0xFF || text[0] == '-')
        BadInput("--iso-control " + text + " is neither a register value (0x00 to 0xFF: " + kExamples +
                 ") nor a protocol (" + diag::chip::ProtocolChoices() + ")");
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
                    "start (" +
                        std::string(kExamples) + "), or a protocol's name (" + diag::chip::ProtocolChoices() +
                        ") for its usual value; the capture's own writes and reads of ISO Control replace it")
        ->type_name("VALUE");
}

ModelSeed ModelOptions::Seed() const {
    ModelSeed seed;
    if (isoControl.empty()) return seed;
    if (std::isdigit(static_cast<unsigned char>(isoControl[0])) || isoControl[0] == '-') {
        seed.isoControl = ParseValue(isoControl);
        return seed;
    }
    seed.isoControl = diag::chip::IsoControlForProtocol(isoControl);
    if (!seed.isoControl)
        BadInput("--iso-control " + isoControl + " is neither a register value (" + kExamples +
                 ") nor a protocol (" + diag::chip::ProtocolChoices() + ")");
    // A protocol's usual value: its exact bits are a guess.
    seed.exact = false;
    return seed;
}

} // namespace vornak
