#include "ui/resources/init_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names the resource files: it must stand outside any namespace.
void InitUiResources() {
    Q_INIT_RESOURCE(pages_main);
    Q_INIT_RESOURCE(pages_dialogs);
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(pages_editor);
}
