// The process's globals, in one translation unit so that their order is fixed:
// the state object first, then the UI text table; destroyed in reverse order.
// The application object lives in main() and so is destroyed before both.
#include "core/state/app_state.h"
#include "core/texts/ui_text.h"

namespace {

CAppState g_appState;
UiTextTable g_uiTexts;

}  // namespace

CAppState& AppState() {
    return g_appState;
}

UiTextTable& UiTexts() {
    return g_uiTexts;
}
