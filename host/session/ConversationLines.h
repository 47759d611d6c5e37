// The JSON Lines of the RF conversation: a line per transaction (decode
// --transactions) and per RF frame (decode --rf), put together by hand,
// byte for byte what nlohmann's dump of the same objects writes
// (ConversationLinesTest holds them to it), each without its newline.
#pragma once

#include <string>

#include "host/session/Conversation.h"
#include "trf7970a/ChipModel.h"
#include "trf7970a/Transactions.h"

namespace vornak {

// A transaction's line is its start, which holds its index (the one thing
// the transactions before it know: a running count), then the rest.
void AppendTransactionLineStart(std::string& out, U64 index);
void AppendTransactionLineRest(std::string& out, const trf::Transaction& transaction, const TimeBase& time);
void AppendTransactionLine(std::string& out, const trf::Transaction& transaction, const TimeBase& time);

void AppendRfFrameLine(std::string& out, const trf::RfFrame& frame, const TimeBase& time);

} // namespace vornak
