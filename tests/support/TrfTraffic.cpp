/*
 * Draws a register-level talk with the chip as SPI words and turns the finished capture into
 * transactions and RF frames. Commands, reads and writes all end in one helper that draws a single
 * enable window plus quiet time, and the driver sequences are chains of these. Each call draws at
 * the bus's current sample, so the order of calls is the order on the wire. Interrupt pulses are
 * kept apart from the bus and join the capture as an extra line only when it is built. Decoding
 * must use the same SPI mode as drawing, so both take it from one function.
 */
#include "TrfTraffic.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "host/session/Conversation.h"
#include "trf7970a/ChipCodes.h"
#include "trf7970a/RegisterLayout.h"

namespace testsupport {

namespace {

constexpr U8 Byte(S32 code) { return static_cast<U8>(code); }
constexpr U8 kCommand = Byte(trf_codes::kCommandBit);
constexpr U8 kRead = Byte(trf_codes::kReadBit);
constexpr U8 kContinuous = Byte(trf_codes::kContinuousBit);
constexpr U8 kResetFifo = Byte(trf_codes::kResetFifo);
constexpr U8 kIrqStatus = Byte(trf_layout::irq_status::kAddress);
constexpr U8 kFifoStatus = Byte(trf_layout::fifo_status::kAddress);
constexpr U8 kTxLength1 = Byte(trf_layout::tx_length1::kAddress);
constexpr U8 kFifo = Byte(trf_layout::kFifo);

// Used both to draw the bus and to set up the analyzer, so a change here keeps the two in step.
// The fields not set keep their defaults: 8 bits, MSB first, clock idle low, enable active low.
SpiMode Mode1() {
    SpiMode mode;
    mode.cpha = 1;
    mode.halfPeriod = 4;
    return mode;
}

} // namespace

TrfTraffic::TrfTraffic() : mBus(Mode1(), 20) {}

TrfTraffic& TrfTraffic::Window(const std::vector<U64>& mosi, const std::vector<U64>& miso) {
    mBus.Packet(mosi, miso);
    // Packet already leaves 4 half periods, 16 samples, so the enable line rests for 56 samples
    // between windows.
    mBus.Gap(40);
    return *this;
}

TrfTraffic& TrfTraffic::Command(U8 code) { return Window({U64{kCommand} | code}); }

TrfTraffic& TrfTraffic::Write(U8 reg, const Bytes& values) {
    // The continuous bit goes in only for two or more values: Write(0x01, {0x21}) puts the words
    // 01 21 on the wire.
    std::vector<U64> mosi{static_cast<U64>(values.size() > 1 ? (reg | kContinuous) : reg)};
    mosi.insert(mosi.end(), values.begin(), values.end());
    return Window(mosi);
}

TrfTraffic& TrfTraffic::Read(U8 reg, const Bytes& values) {
    std::vector<U64> mosi{static_cast<U64>(reg | kRead | (values.size() > 1 ? kContinuous : 0))};
    // Zero words on MOSI keep the clock running while the chip answers. MISO starts with a 0 under
    // the address word, so value i sits in word i + 1: a read of 05 00 from 0x1C is 7C 00 00
    // against 00 05 00.
    mosi.resize(values.size() + 1, 0);
    std::vector<U64> miso{0};
    miso.insert(miso.end(), values.begin(), values.end());
    return Window(mosi, miso);
}

TrfTraffic& TrfTraffic::Init(U8 isoControl) {
    Command(Byte(trf_codes::kSoftwareInitialization));
    Command(Byte(trf_codes::kIdle));
    Write(Byte(trf_layout::chip_status::kAddress), {0x21}); // RF on
    // ISO Control comes last because the initialization makes the model forget its registers, the
    // protocol with them.
    return Write(Byte(trf_layout::iso_control::kAddress), {isoControl});
}

TrfTraffic& TrfTraffic::Transmit(const Bytes& frame, bool crc, unsigned lastBits, std::size_t loadNow,
                                 std::size_t declared) {
    const std::size_t length = declared != ~std::size_t{0} ? declared : frame.size();
    const bool broken = lastBits != 8;
    // A broken last byte is not counted as complete: one byte of 7 bits gives 0 complete bytes.
    const std::size_t complete = broken && length > 0 ? length - 1 : length;
    // The high nibble takes the low four bits of the complete count, bits 3-1 the bits of the
    // broken byte and bit 0 marks that there is one. Three whole bytes give 0x30, a lone 7-bit
    // byte 0x0F.
    const U64 low = ((complete & 0x0F) << 4) | (broken ? ((lastBits & 0x07) << 1) | 1 : 0);
    // The continuous write starts at the first length register and runs on into the FIFO, so the
    // frame's bytes follow the two length bytes without an address of their own.
    std::vector<U64> words{kCommand | kResetFifo,
                           U64{kCommand} |
                               Byte(crc ? trf_codes::kTransmitWithCrc : trf_codes::kTransmitWithoutCrc),
                           U64{kTxLength1} | kContinuous, (complete >> 4) & 0xFF, low};
    // The default loads the whole frame. A smaller count leaves the rest for Refill, while the
    // length bytes still declare the full frame.
    const std::size_t now = std::min(loadNow, frame.size());
    words.insert(words.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(now));
    return Window(words);
}

TrfTraffic& TrfTraffic::Refill(const Bytes& bytes, U8 irq) {
    Irq(irq);
    std::vector<U64> words{U64{kFifo} | kContinuous};
    words.insert(words.end(), bytes.begin(), bytes.end());
    return Window(words);
}

TrfTraffic& TrfTraffic::Irq(U8 status, U8 next) { return Read(kIrqStatus, {status, next}); }

TrfTraffic& TrfTraffic::Answer(const Bytes& bytes, U8 irq) { return Receive(bytes, irq).Command(kResetFifo); }

TrfTraffic& TrfTraffic::Receive(const Bytes& bytes, U8 irq) {
    Irq(0x80);
    // Empties the FIFO of the sent frame's bytes before the answer is counted.
    Command(kResetFifo);
    Irq(irq);
    // The top bit of this register is the overflow flag, so keep answers to 127 bytes: 130 would
    // read as 0x82, an overflow with 2 bytes.
    Read(kFifoStatus, {static_cast<U8>(bytes.size())});
    if (!bytes.empty()) Read(kFifo, bytes);
    return *this;
}

TrfTraffic& TrfTraffic::IrqPulse(U64 delay) {
    mBus.Gap(delay);
    mIrq.push_back(mBus.Now());
    mIrq.push_back(mBus.Now() + 4);
    // Moves the bus 4 samples past the pulse's falling edge, so the next pulse starts later and
    // the transitions stay ascending, as MakeLine needs.
    mBus.Gap(8);
    return *this;
}

std::vector<U64> TrfTraffic::IrqEdges() const {
    std::vector<U64> edges;
    // The line starts low, so even entries are rising edges and odd ones falling.
    for (std::size_t i = 0; i < mIrq.size(); i += 2)
        edges.push_back(mIrq[i]);
    return edges;
}

TrfTraffic& TrfTraffic::Gap(U64 samples) {
    mBus.Gap(samples);
    return *this;
}

TrfTraffic& TrfTraffic::NoAnswer() {
    Irq(0x80);
    Command(kResetFifo);
    return Irq(0x01);
}

std::shared_ptr<sdkhost::Capture> TrfTraffic::Build() const {
    std::shared_ptr<sdkhost::Capture> capture = mBus.Build(64, kTrafficRate);
    // Must land at index 4, behind the four bus lines, where RunConversation looks for it. Without
    // pulses the capture keeps four lines.
    if (!mIrq.empty()) capture->lines.push_back(MakeLine("IRQ", BIT_LOW, mIrq));
    return capture;
}

std::string Errors(const trf::RfFrame& frame) {
    std::string text;
    for (trf::RfError e : frame.errors)
        text += (text.empty() ? "" : ",") + std::string(trf::RfErrorName(e));
    return text;
}

std::string FieldValue(const trf::RfFrame& frame, const std::string& name) {
    // With several fields of the same name the first one counts.
    for (const rf::Field& field : frame.fields)
        if (field.name == name) return field.value;
    return "<none>";
}

Conversation RunConversation(const std::shared_ptr<sdkhost::Capture>& capture) {
    AnalyzerUnderTest run;
    run.host->SetCapture(capture);
    run.UseSpi(Mode1());
    // An unexpected end of the worker is recorded as a test failure, but the walk below still runs
    // over the frames that were committed.
    RunWorkerToEnd(*run.host);
    Conversation conversation;
    vornak::ConversationInputs inputs;
    inputs.sampleRate = capture->sampleRate;
    if (capture->lines.size() > 4) inputs.irqEdges = vornak::RisingEdges(capture->lines[4]);
    vornak::WalkConversation(
        *run.host->GetResults(), [&](const trf::Transaction& t) { conversation.transactions.push_back(t); },
        [&](const trf::RfFrame& f) { conversation.frames.push_back(f); }, vornak::NeverStop(), inputs);
    return conversation;
}

} // namespace testsupport
