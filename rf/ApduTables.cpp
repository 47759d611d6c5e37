/*
 * Holds the names for instruction bytes, status words and application identifiers. The row arrays
 * stay private to this file; instructions, DESFire commands and applications go out wrapped as
 * Rows, which the session searches itself. Status words are reached only through StatusName, whose
 * null result sends the session on to its rules for whole ranges. IsNdefApplication tests the
 * identifier's bytes directly and doesn't use the table.
 */
#include "rf/ApduTables.h"

namespace rf::apdu {
namespace {

// Keyed by the instruction byte alone, whatever the class. The codes of SELECT, READ BINARY and
// UPDATE BINARY also stand as constants in the header, and the two must agree for a command's name
// to fit how it is handled.
const CodeName kInstructionRows[] = {
    {0x0E, "ERASE BINARY"},
    {0x20, "VERIFY"},
    {0x22, "MANAGE SECURITY ENVIRONMENT"},
    {0x24, "CHANGE REFERENCE DATA"},
    {0x2A, "PERFORM SECURITY OPERATION"},
    {0x2C, "RESET RETRY COUNTER"},
    {0x70, "MANAGE CHANNEL"},
    {0x82, "EXTERNAL AUTHENTICATE"},
    {0x84, "GET CHALLENGE"},
    {0x86, "GENERAL AUTHENTICATE"},
    {0x88, "INTERNAL AUTHENTICATE"},
    {0xA4, "SELECT"},
    {0xB0, "READ BINARY"},
    {0xB2, "READ RECORD"},
    {0xC0, "GET RESPONSE"},
    {0xC2, "ENVELOPE"},
    {0xCA, "GET DATA"},
    {0xD0, "WRITE BINARY"},
    {0xD2, "WRITE RECORD"},
    {0xD6, "UPDATE BINARY"},
    {0xDA, "PUT DATA"},
    {0xDC, "UPDATE RECORD"},
    {0xE2, "APPEND RECORD"},
};

// MIFARE DESFire's native commands, sent with class 0x90.
const CodeName kDesfireRows[] = {
    {0x0A, "DESFire Authenticate"},
    {0x1A, "DESFire AuthenticateISO"},
    {0x3D, "DESFire WriteData"},
    {0x45, "DESFire GetKeySettings"},
    {0x51, "DESFire GetCardUID"},
    {0x5A, "DESFire SelectApplication"},
    {0x60, "DESFire GetVersion"},
    {0x64, "DESFire GetKeyVersion"},
    {0x6A, "DESFire GetApplicationIDs"},
    {0x6C, "DESFire GetValue"},
    {0x6D, "DESFire GetDFNames"},
    {0x6E, "DESFire FreeMemory"},
    {0x6F, "DESFire GetFileIDs"},
    {0x71, "DESFire AuthenticateEV2First"},
    {0x77, "DESFire AuthenticateEV2NonFirst"},
    {0xAA, "DESFire AuthenticateAES"},
    {0xAF, "DESFire AdditionalFrame"},
    {0xBB, "DESFire ReadRecords"},
    {0xBD, "DESFire ReadData"},
    {0xC7, "DESFire CommitTransaction"},
    {0xF5, "DESFire GetFileSettings"},
};

// The name belongs to the whole word: both SW1 and SW2 must match.
struct StatusRow {
    std::uint16_t sw;
    const char* name;
};

// A row here wins over StatusText's ranges: 6281 gets its own text, while 6285, which has no row,
// falls back to "warning". A row for a word that carries a count, such as 63C2, would therefore
// hide the count.
const StatusRow kStatus[] = {
    {0x9000, "success"},
    {0x6200, "no information given, memory unchanged"},
    {0x6281, "part of returned data may be corrupted"},
    {0x6282, "end of file reached before Le bytes"},
    {0x6283, "selected file deactivated"},
    {0x6300, "verification failed"},
    {0x6581, "memory failure"},
    {0x6700, "wrong length"},
    {0x6881, "logical channel not supported"},
    {0x6882, "secure messaging not supported"},
    {0x6981, "command incompatible with file structure"},
    {0x6982, "security status not satisfied"},
    {0x6983, "authentication method blocked"},
    {0x6984, "reference data not usable"},
    {0x6985, "conditions of use not satisfied"},
    {0x6986, "command not allowed (no current EF)"},
    {0x6A80, "incorrect parameters in the data field"},
    {0x6A81, "function not supported"},
    {0x6A82, "file not found"},
    {0x6A83, "record not found"},
    {0x6A84, "not enough memory space in the file"},
    {0x6A86, "incorrect parameters P1-P2"},
    {0x6A87, "Lc inconsistent with P1-P2"},
    {0x6A88, "referenced data not found"},
    {0x6B00, "wrong parameters P1-P2"},
    {0x6D00, "instruction not supported"},
    {0x6E00, "class not supported"},
    {0x6F00, "no precise diagnosis"},
    // MIFARE DESFire's native status, wrapped.
    {0x9100, "DESFire operation ok"},
    {0x910C, "DESFire no changes"},
    {0x911C, "DESFire illegal command code"},
    {0x911E, "DESFire integrity error"},
    {0x9140, "DESFire no such key"},
    {0x917E, "DESFire length error"},
    {0x919D, "DESFire permission denied"},
    {0x919E, "DESFire parameter error"},
    {0x91A0, "DESFire application not found"},
    {0x91AE, "DESFire authentication error"},
    {0x91AF, "DESFire additional frame"},
    {0x91BE, "DESFire boundary error"},
    {0x91CA, "DESFire command aborted"},
    {0x91DE, "DESFire duplicate"},
    {0x91F0, "DESFire file not found"},
};

// Identifiers are compared whole, so a SELECT with a shortened or lengthened one shows only its
// hex digits. The byte vectors are built at program start, so static initialisers in other source
// files must not rely on this table.
const Application kApplicationRows[] = {
    {{0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01}, "NDEF application"},
    {{0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x00}, "NDEF application, version 1"},
    {{0x32, 0x50, 0x41, 0x59, 0x2E, 0x53, 0x59, 0x53, 0x2E, 0x44, 0x44, 0x46, 0x30, 0x31},
     "PPSE 2PAY.SYS.DDF01"},
    {{0x31, 0x50, 0x41, 0x59, 0x2E, 0x53, 0x59, 0x53, 0x2E, 0x44, 0x44, 0x46, 0x30, 0x31},
     "PSE 1PAY.SYS.DDF01"},
    {{0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10}, "Visa credit or debit"},
    {{0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10}, "Mastercard credit or debit"},
    {{0xA0, 0x00, 0x00, 0x00, 0x25, 0x01}, "American Express"},
    {{0xA0, 0x00, 0x00, 0x03, 0x97, 0x42, 0x54, 0x46, 0x59}, "Windows smart card"},
    {{0xA0, 0x00, 0x00, 0x06, 0x47, 0x2F, 0x00, 0x01}, "FIDO U2F"},
};

} // namespace

// These are const at namespace scope and would be local to this file but for the extern
// declarations in the header, which must stay included here.
const Rows<CodeName> kInstructions = RowsOf(kInstructionRows);
const Rows<CodeName> kDesfireCommands = RowsOf(kDesfireRows);
const Rows<Application> kApplications = RowsOf(kApplicationRows);

// Searches the rows from the top, so if a word were listed twice the first name would be used.
const char* StatusName(std::uint16_t sw) {
    for (const StatusRow& row : kStatus)
        if (row.sw == sw) return row.name;
    return nullptr;
}

bool IsNdefApplication(const Bytes& aid) {
    // The size is tested first, which keeps the indexes in range. The last byte tells the two
    // versions apart and isn't compared, so identifiers ending in 01 and in 00 both match.
    return aid.size() == 7 && aid[0] == 0xD2 && aid[1] == 0x76 && aid[4] == 0x85 && aid[5] == 0x01;
}

} // namespace rf::apdu
