/*
 * Opens an address or a local path through a given opener and reports a failure later, both in the
 * log and in a message box. The opener's callback hands the handling to a WorkerLink that is tied
 * to a fresh watcher object, which is a child of the receiver. The handling therefore runs only
 * while the watcher lives, and the watcher deletes itself afterwards, whether the open succeeded
 * or failed.
 */
#include "ui/commands/open_for_user.h"

#include <QObject>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop/open_url.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/pages/page_html.h"

namespace {

std::u16string Reason(const OpenFailure& failure) {
    switch (failure.kind) {
        case OpenFailure::Kind::NotStarted:
            // NotStarted appends the system error text for the code. Failed appends the number
            // itself. Refused falls through to UI text 1572.
            return UiText(1573) + u" (" + txt::FromUtf8(std::strerror(failure.code)) + u")";
        case OpenFailure::Kind::Failed:
            return txt::Format(u"%s %d", UiText(1574), failure.code);
        case OpenFailure::Kind::Refused:
            break;
    }
    return UiText(1572);
}

using Opener = bool (*)(std::u16string_view, OpenOutcome, std::chrono::milliseconds);

bool OpenForUser(Opener open, QObject& receiver, CAppState& state, MessageBoxPort& boxes,
                 std::u16string_view target) {
    // The outcome arrives through a watcher of its own, a child of the receiver: it goes
    // once the outcome is handled, or with the receiver.
    auto* watcher = new QObject(&receiver);
    auto link = std::make_shared<WorkerLink>(watcher);
    // Detaching when the watcher goes, whether by its own deleteLater or together with the
    // receiver, keeps a late outcome from being handled.
    QObject::connect(watcher, &QObject::destroyed, [link] { link->Detach(); });
    // The target is copied because the view may no longer be valid when the outcome arrives.
    const std::u16string what(target);
    return open(
        target,
        [link, watcher, &state, &boxes, what](std::optional<OpenFailure> failure) {
            link->Post([watcher, &state, &boxes, what, failure] {
                // Each open uses one watcher, so it is removed on success too.
                watcher->deleteLater();
                if (!failure) {
                    return;
                }
                const std::u16string reason = Reason(*failure);
                WriteLog(state, UiText(1571) + u" " + what + u" - " + reason);
                boxes.Show(UiText(1570) + u"\n" + what + u"\n\n" + reason,
                           std::u16string(kProductName), MsgIcon::Exclamation, MsgButtons::Ok);
            });
        },
        kOpenWatchTime);
}

}  // namespace

bool OpenAddressForUser(QObject& receiver, CAppState& state, MessageBoxPort& boxes,
                        std::u16string_view url) {
    return OpenForUser(OpenUrl, receiver, state, boxes, url);
}

bool OpenPathForUser(QObject& receiver, CAppState& state, MessageBoxPort& boxes,
                     std::u16string_view path) {
    return OpenForUser(OpenLocalPath, receiver, state, boxes, path);
}
