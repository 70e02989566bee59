#pragma once

#include <QString>

// Where a data file the program reads at run time (the waiting picture) is found: beside the
// executable first, then in the data folder of an installed tree, reached from the executable's
// folder by a relative path so that the tree can be moved. Returns the first path that exists,
// else the one beside the executable (whose loading then fails quietly).
QString dataFilePath(const QString& name);

// The same, from a given executable folder.
QString dataFilePath(const QString& executableDir, const QString& name);
