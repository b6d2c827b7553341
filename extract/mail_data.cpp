#include <algorithm>
#include <cstdint>

#include "extract/field_context.h"
#include "extract/field_values.h"
#include "platform/mailkit/email.h"

void LoadMailData(DBFieldsContext& ctx, const mailkit::Email& email) {
    ctx.mimeText = email.GetMimeText();
    const std::string& mime = email.GetMime();
    ctx.mimeBytes = mime.substr(0, mime.find('\0'));
    for (auto& slot : ctx.attachments) {
        slot = AttachmentSlot{};
    }
    ctx.body = email.Body();
    std::size_t next = 0;
    const int count = email.NumAttachments();
    for (int i = 0; i < count && next < ctx.attachments.size(); ++i) {
        std::u16string name = email.GetAttachmentFilename(i);
        std::u16string type = email.GetAttachmentContentType(i);
        if (name.empty() || type.empty() || email.GetAttachmentSize(i) < 1) {
            continue;
        }
        AttachmentSlot& slot = ctx.attachments[next++];
        slot.bytes = email.GetAttachmentData(i);
        slot.size = static_cast<std::int32_t>(std::min<std::size_t>(slot.bytes.size(), INT32_MAX));
        slot.contentType = std::move(type);
        slot.fileName = std::move(name);
    }
}
