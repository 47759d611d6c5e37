// The application layer over ISO-DEP: command APDUs with their instruction
// named, answers by their status word, and the files of the NDEF
// application (a Type 4 tag's capability container and NDEF file) followed
// as they are read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "rf/DecodeSupport.h"
#include "rf/Ndef.h"

namespace rf::apdu {

class Session {
  public:
    // A whole command APDU (the INF of a chain of I-blocks): its fields, and
    // the text for the summary ("SELECT NDEF application").
    std::string Command(const Bytes& apdu, Decoded& out);
    // A whole response APDU, read in the light of the command before it.
    std::string Response(const Bytes& apdu, Decoded& out);
    void Forget();

  private:
    struct Pending {
        std::uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
        Bytes data;
    };
    void Selected(const Pending& command);
    void ReadBack(const Pending& command, const Bytes& data, Decoded& out);
    void ReadCapabilities(Decoded& out);

    std::optional<Pending> mPending;
    std::optional<std::uint16_t> mFile; // the EF selected
    std::map<std::uint16_t, ndef::Memory> mFiles;
    std::uint16_t mNdefFile = 0xE104; // the capability container says which
    ndef::Reported mReported;
};

} // namespace rf::apdu
