// The chip model's parts that its two source files share: the settings a
// frame is decoded with, the frames still open, the request an answer is
// waited for, and small helpers on frames. Not for use outside the model.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trf7970a/ChipModel.h"
#include "trf7970a/RegisterLayout.h"

namespace trf {

// The settings a frame is decoded with: those in force when it went out or
// came in, whatever the firmware writes before it is closed.
struct ChipModel::Air {
    AirSettings settings;
    bool fourBit = false;
    U8 isoControl = 0;
    std::shared_ptr<rf::Dialogue> dialogue;
};

struct ChipModel::OpenTx {
    RfFrame frame;
    Air air;
    bool chipCrc = true;
    bool complete = false;
    std::vector<U8> extra; // loaded past the declared length
};

struct ChipModel::OpenRx {
    RfFrame frame;
    Air air;
    std::optional<U32> collision; // the collision position, where register 0x0E was read
    std::optional<Mark> mark;     // the RX interrupt
    bool complete = false;        // the mark is that of the reception's end
};

// What one read transaction showed of the interrupt registers.
struct ChipModel::ReadState {
    std::optional<U8> irq;
    std::optional<U8> collisionHigh;
    std::optional<U8> collisionLow;
};

// The request an answer is waited for.
struct ChipModel::Request {
    U64 index = 0;
    std::string command;
    std::optional<Mark> end;               // its End of TX interrupt
    std::optional<std::uint64_t> deadline; // carrier periods its answer must start within
    const char* deadlineSource = "";
    bool answered = false;
};

namespace model_parts {

inline bool IsSet(trf_layout::Field field, U8 value) { return field.In(value); }

inline void AddField(RfFrame& frame, std::string name, std::string value) {
    frame.fields.emplace_back(std::move(name), std::move(value));
}

inline void AddError(RfFrame& frame, RfError error) {
    if (!frame.Has(error)) frame.errors.push_back(error);
}

inline void RemoveError(RfFrame& frame, RfError error) {
    frame.errors.erase(std::remove(frame.errors.begin(), frame.errors.end(), error), frame.errors.end());
}

inline void AddTransaction(RfFrame& frame, U64 index) {
    if (frame.transactions.empty() || frame.transactions.back() != index) frame.transactions.push_back(index);
}

} // namespace model_parts

} // namespace trf
