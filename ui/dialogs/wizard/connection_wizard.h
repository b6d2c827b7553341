// The connection wizard: a name, then the new connection's settings dialogs in order
// (account and filters, target database, table, field definitions), each stored as soon
// as its dialog ends with OK; Cancel in any of them ends the wizard and keeps what was
// stored so far.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/clock.h"

class CAppState;
class Dialogs;

// What the wizard needs besides the settings dialogs.
class WizardHost {
  public:
    virtual ~WizardHost() = default;
    // The name dialog of a new connection, `name` preset; the trimmed name after OK.
    virtual std::optional<std::u16string> CreateConnectionName(const std::u16string& name) = 0;
    // Makes the connection current and shows its page.
    virtual void ShowConnectionPage(int connectionId) = 0;
    // The Excel information in its first (0) or second (1) variant; after OK whether the
    // user asked not to see it again, nothing after Cancel.
    virtual std::optional<bool> ExcelInfo(int variant) = 0;
};

// Keys of config.ini [CONFIG]: 1 (the default) shows the Excel information.
inline constexpr std::u16string_view kShowExcelWarn1 = u"SHOWEXCELWARN1";
inline constexpr std::u16string_view kShowExcelWarn2 = u"SHOWEXCELWARN2";

// UI text #137 and the time: " %m/%d/%Y %H:%M:%S" with the US date order, else
// " %d.%m.%Y %H:%M:%S".
std::u16string DefaultConnectionName(txt::Time now, bool usDateOrder);

// The name of the name dialogs' OK: trimmed; nothing when it is blank.
std::optional<std::u16string> AcceptedConnectionName(std::u16string_view typed);

// Whether a connect string names an Excel target ("*.xls", as in the Excel driver's name).
bool IsExcelTarget(std::u16string_view connectString);

// Runs the wizard; returns the new connection's ID, or -1 when none was made.
int RunConnectionWizard(CAppState& state, Dialogs& dialogs, WizardHost& host);
