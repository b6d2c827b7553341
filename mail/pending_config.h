// TEMPORARY: declarations of the configuration store's operations until that branch lands.
#pragma once
#include <string>
class CAppState;
bool IsMessageProcessed(int connectionId, CAppState& state, const std::u16string& muid,
                        const std::u16string& msgid, int noHistory);
bool AddMessageRecords(int connectionId, CAppState& state, const std::u16string& muid,
                       const std::u16string& msgid);
