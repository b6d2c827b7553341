/*
 * Parses a raw header only far enough to keep its Message-ID, subject, sender and first recipient,
 * with a flag and error text when parsing fails.
 */
#include "mail/header_summary.h"

#include <optional>

#include "platform/mailkit/email.h"

HeaderSummary SummariseHeader(const std::string& header) {
    HeaderSummary s;
    const std::optional<mailkit::Email> parsed =
        mailkit::Email::FromHeaders(header, {}, &s.parseError);
    if (!parsed) {
        return s;
    }
    s.readable = true;
    s.messageId = parsed->MessageId();
    s.texts.subject = parsed->Subject();
    s.texts.from = parsed->From();
    // Only the recipient at index 0 is kept.
    s.texts.to = parsed->GetTo(0);
    return s;
}
