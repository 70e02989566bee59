#pragma once

#include <QIcon>

// The application's icon in every size it ships (16 to 256 pixels), from the compiled-in
// resources; for QApplication::setWindowIcon.
QIcon twinlexIcon();
