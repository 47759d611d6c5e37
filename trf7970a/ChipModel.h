// The chip's state followed through its register traffic: a shadow of the
// registers, the FIFO, the TX length, the interrupts and the protocol in
// force; from them, the frames it sent over the air and those it received.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SdkTypes.h>

#include "rf/RfProtocol.h"
#include "trf7970a/Transactions.h"

namespace trf {

enum class RfError { Crc, Parity, Framing, Collision, NoResponse, Length };

// "CRC", "parity", "framing", "collision", "no response", "length".
const char* RfErrorName(RfError error);

struct RfFrame {
    rf::Direction direction = rf::Direction::Tx;
    rf::Protocol protocol = rf::Protocol::Unknown;
    U64 startSample = 0;
    U64 endSample = 0;
    std::vector<U8> bytes;
    unsigned lastBits = 8; // valid bits of the last byte
    rf::CrcStatus crc = rf::CrcStatus::Chip;
    std::vector<RfError> errors;
    std::string summary;
    std::vector<rf::Field> fields;
    // The SPI transactions that carried it, by their index in the run.
    std::vector<U64> transactions;
    // Its protocol rests on an ISO Control the capture never showed (Assume).
    bool protocolAssumed = false;

    bool Has(RfError error) const;
};

// What ISO Control says.
struct ProtocolMode {
    bool known = false; // ISO Control has been written or read back
    rf::Protocol protocol = rf::Protocol::Unknown;
    std::string detail;          // the register's text for its bits 4-0
    bool nfc = false;            // NFC or card emulation rather than RFID
    bool chipChecksRxCrc = true; // the chip checks and strips the RX CRC
    bool assumed = false;        // taken from Assume, not seen in the capture
};

class ChipModel {
  public:
    ChipModel();
    ~ChipModel();
    ChipModel(const ChipModel&) = delete;
    ChipModel& operator=(const ChipModel&) = delete;

    // Follows one transaction; frames it completes are appended to `out`,
    // in the order they started.
    void Apply(const Transaction& transaction, std::vector<RfFrame>& out);
    // The capture has ended: frames still open are completed.
    void Finish(std::vector<RfFrame>& out);
    // A capture that starts after the set-up: ISO Control is taken to hold
    // `isoControl` until the capture shows it (written, read back, or reset
    // by Software Initialization); Mode().assumed says so meanwhile.
    void Assume(U8 isoControl);

    // A register's last value seen (written, or read back); none until then.
    std::optional<U8> Register(S32 address) const;
    // Bytes the FIFO is believed to hold.
    U32 FifoCount() const { return mFifoCount; }
    const ProtocolMode& Mode() const { return mMode; }
    // Complete bytes and bits of a broken last byte that TX length declares.
    U32 TxCompleteBytes() const;
    std::optional<unsigned> TxBrokenBits() const;

  private:
    struct OpenTx;
    struct OpenRx;
    struct ReadState;

    void ApplyCommand(const Transaction& t, std::vector<RfFrame>& out);
    void ApplyWrite(const Transaction& t, std::vector<RfFrame>& out);
    void ApplyRead(const Transaction& t, std::vector<RfFrame>& out);
    void ApplyInterrupts(const Transaction& t, const ReadState& read, std::vector<RfFrame>& out);
    void SoftwareInitialization();
    void SetIsoControl(U8 value);
    void StartTx(const Transaction& t, bool chipCrc);
    void LoadFifo(const Transaction& t, const DataByte& byte);
    void CloseTx(std::vector<RfFrame>& out);
    void OpenRxFrame(const Transaction& t, std::vector<RfFrame>& out);
    void CloseRx(std::vector<RfFrame>& out);
    void CloseAll(std::vector<RfFrame>& out);
    void EmitNextSlot(const Transaction& t, std::vector<RfFrame>& out);
    void Decode(RfFrame& frame, rf::CrcHandling crc);
    U32 TxDeclaredBytes() const;

    std::array<std::optional<U8>, 32> mRegisters;
    std::vector<U8> mFifoLoaded; // bytes written since the FIFO was last emptied
    U32 mFifoCount = 0;
    ProtocolMode mMode;
    std::unique_ptr<rf::Dialogue> mDialogue;
    std::unique_ptr<OpenTx> mTx;
    std::unique_ptr<OpenRx> mRx;
};

} // namespace trf
