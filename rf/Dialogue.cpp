#include "rf/DecodeSupport.h"
#include "rf/Dialogues.h"

namespace rf {
namespace {

// Without a protocol there is no telling what the bytes mean, nor where a
// CRC would be: they are shown as they are.
class BytesOnlyDialogue final : public Dialogue {
  public:
    Decoded Decode(const FrameView& frame) override {
        if (std::optional<Decoded> plain = PlainEvent(frame)) return *plain;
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

std::unique_ptr<Dialogue> MakeBytesOnlyDialogue() { return std::make_unique<BytesOnlyDialogue>(); }

} // namespace rf
