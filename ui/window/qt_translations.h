// Qt's own texts (the standard buttons of the message boxes, the file and folder dialogs)
// in the UI language, from the translations Debian ships (qt6-translations-l10n).
#pragma once

// German: Qt's German translations are installed in the application; otherwise those
// installed are removed again. False when the German ones are not found (Qt's texts then
// stay English).
bool UseQtTranslations(bool german);
