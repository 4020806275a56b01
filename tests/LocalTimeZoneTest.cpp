/*
 * Checks that pinLocalTimeZone points TZ at /etc/localtime only when TZ is unset, leaving the
 * local time of an instant unchanged. Any TZ already set, even an empty one, must be kept. SavedTz
 * restores the process's TZ and reruns tzset when the test ends.
 */
#include "common/LocalTimeZone.h"

#include <QDateTime>
#include <QFileInfo>
#include <ctime>
#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

// Restores the test process's TZ whatever the test did.
class SavedTz
{
  public:
    // Records whether TZ was set at all, separately from its value, so that an unset TZ is
    // restored as unset and not as empty.
    SavedTz() : set_(qEnvironmentVariableIsSet("TZ")), value_(qgetenv("TZ")) {}
    ~SavedTz()
    {
        if (set_)
            qputenv("TZ", value_);
        else
            qunsetenv("TZ");
        // tzset makes the C library reread TZ after the restore.
        tzset();
    }

  private:
    bool set_;
    QByteArray value_;
};

TEST(LocalTimeZoneTest, NamesTheMachinesZoneOnlyWhenTzIsUnset)
{
    // Without this file the pinned value would name nothing, so the test is skipped.
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime")))
        GTEST_SKIP() << "this machine has no /etc/localtime";
    SavedTz saved;
    qunsetenv("TZ");
    tzset();
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1781258400); // a July day
    // The ISO local time with TZ unset, which is the reference the pinned zone must reproduce.
    const QString before = instant.toLocalTime().toString(Qt::ISODate);

    pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    // Rereads TZ so that the local-time conversion below uses the pinned value.
    tzset();
    EXPECT_EQ(instant.toLocalTime().toString(Qt::ISODate), before) << "the same local time";

    for (const QByteArray set : {QByteArray("America/Toronto"), QByteArray()}) {
        qputenv("TZ", set); // empty: UTC to the C library
        pinLocalTimeZone();
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
        EXPECT_EQ(qgetenv("TZ"), set) << "a zone the operator set is kept";
    }
}

} // namespace
