// What a run keeps of a message header read in a batch: the texts the filter, the history
// and the log use, and its Message-ID. The parsed header itself is not kept, as a batch
// may hold many messages.
#pragma once

#include <string>

#include "mail/message_store.h"

struct HeaderSummary {
    bool readable = false;  // false: the header could not be parsed (`parseError` says why)
    std::string parseError;
    MessageTexts texts;
    std::u16string messageId;
};

HeaderSummary SummariseHeader(const std::string& header);
