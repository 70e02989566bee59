/*
 * Looks for a data file in two places, using a relative path fixed at build time for the second.
 */
#include "ui/DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString dataFilePath(const QString& executableDir, const QString& name) {
    const QDir dir(executableDir);
    const QString beside = dir.filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    // cleanPath folds ".." steps in the text alone, without following symbolic links.
    const QString installed =
        QDir::cleanPath(dir.filePath(QStringLiteral(TWINLEX_DATA_FROM_BIN "/") + name));
    return QFileInfo::exists(installed) ? installed : beside;
}

QString dataFilePath(const QString& name) {
    return dataFilePath(QCoreApplication::applicationDirPath(), name);
}
