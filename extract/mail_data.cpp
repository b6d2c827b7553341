/*
 * Copies a message's MIME text, MIME bytes, body and attachments into the context. LoadMailData
 * loads every source part, while LoadUsedMailData loads only the parts that some mode in SMODE
 * names. Both always reload the attachment slots.
 */
#include <algorithm>
#include <cstdint>

#include "extract/field_context.h"
#include "extract/field_values.h"
#include "platform/mailkit/email.h"

namespace {

void LoadSource(DBFieldsContext& ctx, const mailkit::Email& email, bool text, bool bytes,
                bool body) {
    ctx.mimeText = text ? email.GetMimeText() : std::u16string();
    if (bytes) {
        const std::string& mime = email.GetMime();
        // The bytes stop before the first NUL; with none, find gives npos and the whole string is
        // kept.
        ctx.mimeBytes = mime.substr(0, mime.find('\0'));
    } else {
        ctx.mimeBytes.clear();
    }
    ctx.body = body ? email.Body() : std::u16string();
}

void LoadAttachments(DBFieldsContext& ctx, const mailkit::Email& email);

bool Uses(const DBFieldsContext& ctx, std::int32_t mode) {
    return std::find(ctx.SMODE.begin(), ctx.SMODE.end(), mode) != ctx.SMODE.end();
}

}  // namespace

void LoadMailData(DBFieldsContext& ctx, const mailkit::Email& email) {
    LoadSource(ctx, email, true, true, true);
    LoadAttachments(ctx, email);
}

void LoadUsedMailData(DBFieldsContext& ctx, const mailkit::Email& email) {
    LoadSource(ctx, email, Uses(ctx, srcmode::kMimeText), Uses(ctx, srcmode::kMimeBytes),
               Uses(ctx, srcmode::kBody));
    LoadAttachments(ctx, email);
}

namespace {

void LoadAttachments(DBFieldsContext& ctx, const mailkit::Email& email) {
    for (auto& slot : ctx.attachments) {
        // Every slot is cleared first, so a message with fewer attachments keeps nothing from the
        // previous one.
        slot = AttachmentSlot{};
    }
    std::size_t next = 0;
    const int count = email.NumAttachments();
    for (int i = 0; i < count && next < ctx.attachments.size(); ++i) {
        std::u16string name = email.GetAttachmentFilename(i);
        std::u16string type = email.GetAttachmentContentType(i);
        // An attachment without a name, content type or positive size takes no slot, so slot
        // indexes can differ from attachment indexes.
        if (name.empty() || type.empty() || email.GetAttachmentSize(i) < 1) {
            continue;
        }
        AttachmentSlot& slot = ctx.attachments[next++];
        slot.bytes = email.GetAttachmentData(i);
        // The size is capped at INT32_MAX.
        slot.size = static_cast<std::int32_t>(std::min<std::size_t>(slot.bytes.size(), INT32_MAX));
        slot.contentType = std::move(type);
        slot.fileName = std::move(name);
    }
}

}  // namespace
