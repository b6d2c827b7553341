// Opening addresses, files and folders for the user: what cannot be opened is named in a
// message box and in the log, never passed over in silence.
#pragma once

#include <string_view>

class CAppState;
class MessageBoxPort;
class QObject;

// Opens an http or https address in the browser (OpenUrl) or an absolute local path with
// the desktop's handler (OpenLocalPath), without waiting for xdg-open. When the open fails
// (refused, xdg-open missing, or xdg-open ending with an error within its watch time), the
// log gets UI text #1571 and `boxes` shows UI text #1570, each with the address or path and
// the reason; later, on `receiver`'s thread, and only while `receiver` lives. False when
// the failure is known at once.
bool OpenAddressForUser(QObject& receiver, CAppState& state, MessageBoxPort& boxes,
                        std::u16string_view url);
bool OpenPathForUser(QObject& receiver, CAppState& state, MessageBoxPort& boxes,
                     std::u16string_view path);
