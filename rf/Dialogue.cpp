#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"

namespace rf {
namespace {

// Without a protocol there is no telling what the bytes mean, nor where a
// CRC would be: they are shown as they are.
class BytesOnlyDialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        const Bytes& bytes = FrameBytes(frame);
        Decoded out;
        switch (frame.crc) {
        case CrcHandling::Chip:
            out.crc = CrcStatus::Chip;
            break;
        case CrcHandling::InBytes:
            out.crc = CrcStatus::None;
            break;
        }
        std::string summary = Count(bytes.size(), "byte", "bytes");
        if (!bytes.empty() && frame.lastBits != 8)
            summary += " (" + std::to_string(frame.lastBits) + " bits in the last)";
        ShowBytes(out, summary + ", protocol unknown", bytes);
        return out;
    }
    void Forget() override {}
};

} // namespace

std::unique_ptr<Dialogue> MakeDialogue(Protocol protocol) {
    switch (protocol) {
    case Protocol::Unknown:
        return std::make_unique<BytesOnlyDialogue>();
    case Protocol::Iso15693:
        return MakeIso15693Dialogue();
    case Protocol::Iso14443A:
        return MakeIso14443ADialogue();
    case Protocol::Iso14443B:
        return MakeIso14443BDialogue();
    case Protocol::Felica:
        return MakeFelicaDialogue();
    }
    return std::make_unique<BytesOnlyDialogue>();
}

} // namespace rf
