// TEMPORARY: the field engine's entry points until that branch has them.
#pragma once
#include <string>
class CAppState;
class CZARVINDO_CONNECTS;
namespace mailkit {
class Email;
}
bool ProcessMessage(const CZARVINDO_CONNECTS& connection, const mailkit::Email& message,
                    CAppState& state, const std::u16string& emlPath);
bool SyncFieldList(CAppState& state, int connectionId);
