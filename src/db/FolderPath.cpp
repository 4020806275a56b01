/*
 * Joins a folder and a relative name, adding a slash only when the folder lacks one: "a" and
 * "b.db" give "a/b.db".
 */
#include "db/FolderPath.h"

#include <QDir>

namespace ovhl7 {

QString pathInFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || QDir::isAbsolutePath(name))
        return QDir(folder).filePath(name);
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!folder.endsWith(u'/'))
        path += u'/';
    return path += name;
}

} // namespace ovhl7
