#include "ui/AppIcon.h"

#include <QString>

// Resources in a static library are registered only when something references them.
static void registerIconResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(twinlex);
        return true;
    }();
    (void)registered;
}

QIcon twinlexIcon() {
    registerIconResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/twinlex-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
