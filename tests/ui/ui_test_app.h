// The one QApplication of the UI tests, made on first use (not while tests are being
// listed), with the UI resources registered.
#pragma once

#include <QApplication>

namespace uitest {

QApplication& App();

}  // namespace uitest
