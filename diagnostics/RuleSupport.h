// What the rule functions share: the step's parts, evidence from marks and
// hex texts. Private to the rules.
#pragma once

#include <cstdio>
#include <string>

#include "diagnostics/Rules.h"
#include "diagnostics/Trace.h"
#include "trf7970a/Trf7970aTables.h"

namespace diag {

inline Evidence At(const Mark& m) { return {m.index, m.sample, m.summary ? *m.summary : std::string()}; }

inline std::string Hex(U32 value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// "0x09 (Modulator and SYS_CLK control)".
inline std::string RegisterText(S32 reg) {
    return Hex(static_cast<U32>(reg)) + " (" + RegisterNames[static_cast<std::size_t>(reg & 0x1F)] + ")";
}

// The transaction in front of the rule, if the step is one.
inline const trf::Transaction* TransactionOf(const Step& step) {
    return step.kind == StepKind::Transaction ? step.transaction : nullptr;
}

// The frame a transmit command started, with that transmit, if the step is one.
struct Sent {
    const trf::RfFrame* frame = nullptr;
    const TxRecord* tx = nullptr;
    explicit operator bool() const { return frame != nullptr && tx != nullptr; }
};
inline Sent SentBy(const Step& step, const Trace& trace) {
    if (step.kind != StepKind::Frame || step.frame->direction != rf::Direction::Tx) return {};
    return {step.frame, trace.TxOf(*step.frame)};
}

// An occurrence at a transmit: its command and its frame.
inline Occurrence AtTransmit(const Step& step, const Sent& sent, std::string message) {
    Occurrence o;
    o.message = std::move(message);
    o.sample = sent.tx->command.sample;
    o.transactions.push_back(At(sent.tx->command));
    o.frames.push_back(Of(*sent.frame, step.frameIndex));
    return o;
}

// An occurrence at the transaction in front of the rule.
inline Occurrence AtTransaction(const trf::Transaction& t, std::string message) {
    Occurrence o;
    o.message = std::move(message);
    o.sample = t.startSample;
    o.transactions.push_back(Of(t));
    return o;
}

// The protocol of ISO Control's value, and whether it is that protocol.
inline bool IsIso14443A(U8 iso) { return (iso & 0x20) == 0 && (iso & 0x1F) >= 0x08 && (iso & 0x1F) <= 0x0B; }
inline bool IsIso14443B(U8 iso) { return (iso & 0x20) == 0 && (iso & 0x1F) >= 0x0C && (iso & 0x1F) <= 0x0F; }
inline bool IsIso15693(U8 iso) { return (iso & 0x20) == 0 && (iso & 0x1F) <= 0x07; }
inline bool IsFelica(U8 iso) { return (iso & 0x20) == 0 && ((iso & 0x1F) == 0x1A || (iso & 0x1F) == 0x1B); }

} // namespace diag
