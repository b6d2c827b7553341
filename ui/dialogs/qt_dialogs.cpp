#include "ui/dialogs/qt_dialogs.h"

// Dialogs not built yet answer as if cancelled.

bool QtDialogs::EditConnectionFields(const std::u16string& /*focusColumn*/) {
    return false;
}

bool QtDialogs::EmlFilter() {
    return false;
}

bool QtDialogs::EmlReset(int /*connectionId*/, txt::Time /*from*/, txt::Time /*to*/) {
    return false;
}

bool QtDialogs::TimerSetup() {
    return false;
}
