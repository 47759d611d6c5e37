#include "rf/FelicaTables.h"

namespace rf::felica {
namespace {

const Command kCommands[] = {
    {0x00, "Polling", Layout::Polling, Layout::PollingAnswer},
    {0x02, "Request Service", Layout::Nodes, Layout::Nodes},
    {0x04, "Request Response", Layout::Plain, Layout::Mode},
    {0x06, "Read Without Encryption", Layout::Read, Layout::ReadAnswer},
    {0x08, "Write Without Encryption", Layout::Write, Layout::Status},
    {0x0A, "Search Service Code", Layout::Plain, Layout::Plain},
    {0x0C, "Request System Code", Layout::Plain, Layout::SystemCodes},
    {0x10, "Authentication1", Layout::Plain, Layout::Plain},
    {0x12, "Authentication2", Layout::Plain, Layout::Plain},
    {0x14, "Read", Layout::Plain, Layout::Plain},
    {0x16, "Write", Layout::Plain, Layout::Plain},
    {0x3C, "Request Version", Layout::Plain, Layout::Plain},
    {0x3E, "Reset Mode", Layout::Plain, Layout::Status},
};

const CodeName kStatus[] = {
    {0x01, "purse data under or overflow"},
    {0x02, "cashback data exceeded"},
    {0x70, "memory error"},
    {0x71, "memory rewrite limit exceeded"},
    {0xA1, "illegal number of services"},
    {0xA2, "illegal command packet"},
    {0xA3, "illegal block list"},
    {0xA4, "illegal service type"},
    {0xA5, "access not allowed"},
    {0xA6, "illegal service code list"},
    {0xA7, "illegal block list access mode"},
    {0xA8, "illegal block number"},
    {0xA9, "data write failure"},
    {0xAA, "key change failure"},
    {0xAB, "illegal parity or checksum"},
};

} // namespace

namespace {
const CodeName kRequestCodeRows[] = {
    {0x00, "none"}, {0x01, "system code"}, {0x02, "communication performance"}};
} // namespace

const Rows<CodeName> kRequestCodes = RowsOf(kRequestCodeRows);

const Command* FindCommand(std::uint8_t code) {
    // Clearing the low bit folds a response onto its command: 0x07 becomes 0x06 and finds Read
    // Without Encryption, just as 0x06 does. This relies on the codes in kCommands being even; an
    // odd one would never match.
    const auto command = static_cast<std::uint8_t>(code & ~kResponseBit);
    for (const Command& entry : kCommands)
        if (entry.code == command) return &entry;
    return nullptr;
}

const char* StatusName(std::uint8_t code) { return FindName(kStatus, code); }

} // namespace rf::felica
