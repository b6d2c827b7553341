// Between extraction and the INSERT: the message's MIME source, body and attachments
// loaded into the context, and each field's final value and parameter buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state/app_state.h"

class DBFieldsContext;

namespace mailkit {
class Email;
}

// Replaces the message members: MIME source, body and up to 30 attachment slots.
void LoadMailData(DBFieldsContext& ctx, const mailkit::Email& email);

// Appends one parameter buffer per field. False when an attachment file could not be
// written; that field and the later ones then have no buffer.
bool BuildFieldValues(DBFieldsContext& ctx, CAppState& state = AppState());

void FreeFieldValues(DBFieldsContext& ctx);

// Removes the attachment files BuildFieldValues saved for the message and their stamp
// folder when it is empty: an attempt whose row was not written leaves nothing behind.
void DiscardSavedAttachments(DBFieldsContext& ctx);

// Writes attachment slot mode - 3100 to a new file at `path` (mode 0600, under a temporary
// name until complete, never through a link, never over an existing file). Logs and
// returns false on failure.
bool SaveAttachmentFile(std::int32_t mode, DBFieldsContext& ctx, const std::u16string& path,
                        CAppState& state = AppState());

// An attachment's name as a safe file name: its last path element, without control
// characters and leading dots, "attachment" when nothing is left, length capped.
std::u16string SafeAttachmentName(std::u16string_view name);
