// Paths in the program folder: the same text as QDir gives, for the folders
// and names the settings may hold.

#include "db/FolderPath.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

TEST(FolderPathTest, SameAsQDir)
{
    const QString folders[] = {QString(),
                               QStringLiteral("site"),
                               QStringLiteral("site/"),
                               QStringLiteral("/opt/ovhl7"),
                               QStringLiteral("/opt/ovhl7/"),
                               QStringLiteral("/"),
                               QStringLiteral("../home dir")};
    const QString names[] = {QStringLiteral("ORVANE.sqlite"), QStringLiteral("LogData/OVHL7.LOG"),
                             QStringLiteral("/var/lib/ovhl7/ORVANE.sqlite"),
                             QStringLiteral("sub/../ORVANE.sqlite")};
    for (const QString& folder : folders)
        for (const QString& name : names)
            EXPECT_EQ(pathInFolder(folder, name), QDir(folder).filePath(name))
                << "folder \"" << folder.toStdString() << "\", name \"" << name.toStdString()
                << '"';
}

} // namespace
