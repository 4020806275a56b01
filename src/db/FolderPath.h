#pragma once

#include <QString>

namespace ovhl7 {

// QDir(folder).filePath(name), without building a QDir: paths in the program
// folder are made several times a message, and a QDir costs more than the
// path. An empty folder or an absolute name is left to QDir.
QString pathInFolder(const QString& folder, const QString& name);

} // namespace ovhl7
