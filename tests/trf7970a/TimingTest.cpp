// When answers came: the delay from a request's End of TX interrupt to its
// answer's RX interrupt, from the status reads or from the IRQ line's edges,
// and answers later than the chip's no-response wait or ISO-DEP's frame
// waiting time.
#include <gtest/gtest.h>

#include "support/TrfTraffic.h"

namespace {

using testsupport::Conversation;
using testsupport::Errors;
using testsupport::FieldValue;
using testsupport::RunConversation;
using testsupport::TrfTraffic;
using namespace testsupport::modes;
using Bytes = std::vector<U8>;

constexpr U8 kNoResponseWait = 0x07;

// A request and its answer, the chip raising its IRQ line before each status
// read when `irqLine`, the answer's interrupt `gap` samples after the request's.
void Exchange(TrfTraffic& t, const Bytes& request, bool crc, unsigned bits, const Bytes& answer, U64 gap,
              bool irqLine) {
    t.Transmit(request, crc, bits);
    if (irqLine) t.IrqPulse(10);
    t.Irq(0x80).Command(0x0F);
    if (irqLine)
        t.IrqPulse(gap);
    else
        t.Gap(gap);
    t.Irq(0x40).Read(0x1C, {static_cast<U8>(answer.size())}).Read(0x1F, answer).Command(0x0F);
}

TEST(Timing, DelaysFromTheStatusReadsOrTheIrqEdges) {
    for (bool irqLine : {false, true}) {
        SCOPED_TRACE(irqLine ? "IRQ line" : "status reads");
        TrfTraffic t;
        t.Init(kIso14443aNoRxCrc);
        Exchange(t, {0x26}, false, 7, {0x44, 0x00}, 400, irqLine);
        const Conversation c = RunConversation(t.Build());
        ASSERT_EQ(c.frames.size(), 2u);
        const trf::RfFrame& answer = c.frames[1];
        EXPECT_EQ(answer.responseTo, std::optional<U64>(0));
        EXPECT_EQ(answer.command, "REQA");
        ASSERT_TRUE(answer.delay);
        EXPECT_EQ(answer.delay->measured, irqLine);
        // The IRQ status reads: the read of End of TX is the transaction after the transmit's.
        const U64 eotRead = c.transactions[c.frames[0].transactions.back() + 1].startSample;
        const U64 rxRead = c.transactions[answer.transactions.front()].startSample;
        if (irqLine) {
            const std::vector<U64> edges = t.IrqEdges();
            EXPECT_EQ(answer.delay->samples, edges[1] - edges[0]);
            EXPECT_EQ(answer.irqLatency, std::optional<U64>(rxRead - edges[1]));
            EXPECT_EQ(c.frames[0].irqLatency, std::optional<U64>(eotRead - edges[0]));
        } else {
            EXPECT_EQ(answer.delay->samples, rxRead - eotRead);
            EXPECT_FALSE(answer.irqLatency);
        }
    }
}

// Late means the answer began after the wait, its own time on the air taken
// off the delay to its end; only measured delays are judged.
TEST(Timing, LateAnswersAreFlagged) {
    // ISO-DEP after an ATS with FWI 0: FWT 4096 + 49152 carrier periods, 3.9 ms.
    const Bytes ats = {0x05, 0x72, 0x00, 0x02, 0x80};
    struct Case {
        const char* name;
        U8 wait; // register 0x07, 0 left alone
        bool isoDep;
        U64 gap; // samples at 2 MHz
        bool irqLine;
        const char* errors;
        const char* late;
    };
    const Case cases[] = {
        {"within the no-response wait", 0x0E, false, 400, true, "", "<none>"},
        {"past the no-response wait", 0x0E, false, 3000, true, "late",
         "began about 1503.2 us after the request, later than the RX no response wait (0x07) of 528.6 us"},
        {"past it but not measured", 0x0E, false, 3000, false, "", "<none>"},
        {"no wait known", 0x00, false, 3000, true, "", "<none>"},
        {"within the frame waiting time", 0x0E, true, 4000, true, "", "<none>"},
        {"past the frame waiting time", 0x0E, true, 12000, true, "late",
         "began about 5748.3 us after the request, later than the frame waiting time of 3926.8 us"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TrfTraffic t;
        t.Init(kIso14443a);
        if (k.wait) t.Write(kNoResponseWait, {k.wait});
        if (k.isoDep) {
            Exchange(t, {0xE0, 0x80}, true, 8, ats, 400, k.irqLine);
            Exchange(t, {0x02, 0x00, 0xB0, 0x00, 0x00, 0x02}, true, 8, {0x02, 0x90, 0x00}, k.gap, k.irqLine);
        } else {
            t.Write(0x01, {kIso14443aNoRxCrc});
            Exchange(t, {0x26}, false, 7, {0x44, 0x00}, k.gap, k.irqLine);
        }
        const Conversation c = RunConversation(t.Build());
        ASSERT_FALSE(c.frames.empty());
        const trf::RfFrame& answer = c.frames.back();
        EXPECT_EQ(Errors(answer), k.errors);
        EXPECT_EQ(FieldValue(answer, "late"), k.late);
    }
}

} // namespace
