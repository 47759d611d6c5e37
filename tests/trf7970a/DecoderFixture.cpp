/*
 * Steps a decoder through a results object and keeps each step as plain data, so that tests can
 * compare it after the decoder has moved on. Walk resets at frame 0, then alternates DecodeNext
 * with Record until the capture ends; ConsumedFrames then filters those records through Consumes.
 */
#include "DecoderFixture.h"

#include <ostream>

#include <gtest/gtest.h>

namespace trftest {

// The initializers are positional: swapping two of the frame numbers, or two of the texts, would
// still compile and give wrong records.
StepRecord Record(const TransactionDecoder& decoder) {
    return {decoder.LastStep(),           decoder.CurrentFrame(),
            decoder.NextFrame(),          decoder.TransactionFirstFrame(),
            decoder.TransactionLength(),  decoder.SummaryText().Content(),
            decoder.MosiText().Content(), decoder.MisoText().Content(),
            decoder.HexText().Content()};
}

std::vector<StepRecord> Walk(const AnalyzerResults& results, TransactionDecoder& decoder, size_t limit) {
    std::vector<StepRecord> steps;
    decoder.ResetAtFrame(results, 0);
    while (steps.size() < limit) {
        decoder.DecodeNext(results);
        steps.push_back(Record(decoder));
        if (decoder.LastStep() == DecodeStep::StepEndOfCapture) return steps;
    }
    // This failure is not fatal, so the caller still receives the steps taken and its own
    // assertions run on them.
    ADD_FAILURE() << "no end of capture after " << limit << " steps";
    return steps;
}

bool Consumes(DecodeStep step) {
    switch (step) {
    case DecodeStep::StepCommand:
    case DecodeStep::StepReadAddress:
    case DecodeStep::StepWriteAddress:
    case DecodeStep::StepReadData:
    case DecodeStep::StepWriteData:
    case DecodeStep::StepError:
        return true;
    case DecodeStep::StepNone:
    case DecodeStep::StepEndOfCapture:
    case DecodeStep::StepPacketStart:
    case DecodeStep::StepNextPacket:
        return false;
    }
    return false;
}

std::vector<U64> ConsumedFrames(const std::vector<StepRecord>& steps) {
    std::vector<U64> frames;
    // A step that consumes nothing can leave the previous frame number in place, so taking every
    // record would list frames twice.
    for (const StepRecord& step : steps)
        if (Consumes(step.step)) frames.push_back(step.currentFrame);
    return frames;
}

const char* StepName(DecodeStep step) {
    switch (step) {
    case DecodeStep::StepNone:
        return "StepNone";
    case DecodeStep::StepCommand:
        return "StepCommand";
    case DecodeStep::StepReadAddress:
        return "StepReadAddress";
    case DecodeStep::StepWriteAddress:
        return "StepWriteAddress";
    case DecodeStep::StepReadData:
        return "StepReadData";
    case DecodeStep::StepWriteData:
        return "StepWriteData";
    case DecodeStep::StepEndOfCapture:
        return "StepEndOfCapture";
    case DecodeStep::StepPacketStart:
        return "StepPacketStart";
    case DecodeStep::StepNextPacket:
        return "StepNextPacket";
    case DecodeStep::StepError:
        return "StepError";
    }
    return "?";
}

} // namespace trftest

// Stands outside trftest because GoogleTest finds PrintTo by argument-dependent lookup, in the
// namespace of the printed type.
void PrintTo(DecodeStep step, std::ostream* os) { *os << trftest::StepName(step); }
