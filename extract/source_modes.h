// Where a field's value comes from: the working numbers of the source modes and their
// shorter stored numbering in the FIELDS text.
#pragma once

#include <cstdint>

namespace srcmode {

constexpr std::int32_t kLabelText = 1000;       // text after the label up to the end text
constexpr std::int32_t kProcessingTime = 1001;  // time of processing
constexpr std::int32_t kLabelTextOneLine = 1002;
constexpr std::int32_t kLabelTextUpper = 1003;
constexpr std::int32_t kLabelTextLower = 1004;
constexpr std::int32_t kMimeText = 1005;
constexpr std::int32_t kBody = 1006;
constexpr std::int32_t kMimeBytes = 2000;
constexpr std::int32_t kAttachmentName = 3000;   // + slot 1..30
constexpr std::int32_t kAttachmentFile = 3100;   // + slot: saved file, value is its path
constexpr std::int32_t kAttachmentSize = 4000;   // + slot
constexpr std::int32_t kAttachmentType = 5000;   // + slot: content type
constexpr std::int32_t kAttachmentBytes = 6000;  // + slot
constexpr int kSlotCount = 30;

// Modes 1000, 1002, 1003 and 1004: the only ones that use label, end text and jump text.
constexpr bool IsTextMode(std::int32_t mode) {
    return mode == kLabelText || mode == kLabelTextOneLine || mode == kLabelTextUpper ||
           mode == kLabelTextLower;
}

// The attachment slot (1..30) of a mode base + k, or 0 when the mode is not of that kind.
constexpr int SlotOf(std::int32_t mode, std::int32_t base) {
    return (mode > base && mode <= base + kSlotCount) ? static_cast<int>(mode - base) : 0;
}

}  // namespace srcmode

std::int32_t SourceModeFromStored(std::int32_t stored);
std::int32_t SourceModeToStored(std::int32_t working);
