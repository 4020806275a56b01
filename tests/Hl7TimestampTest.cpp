// HL7 time stamps as message keys, and stored date/time texts as the
// SQLite GetDateString/GetTimeString read them.

#include "refdb/Hl7Timestamp.h"

#include "refdb/DateTimeFunctions.h"

#include <gtest/gtest.h>

namespace ovhl7 {
namespace {

TEST(Hl7TimestampTest, KeysFromTimeStamps)
{
    struct Case
    {
        const char* value;
        const char* date;
        const char* time;
        bool valid;
    };
    const Case cases[] = {
        {"200603310915", "2006-03-31", "09:15", true},
        {"20060331091530", "2006-03-31", "09:15", true},
        {"20060331091530.1234+0500", "2006-03-31", "09:15", true},
        {"198908181126+0215", "1989-08-18", "11:26", true},
        {"2006033109", "2006-03-31", "09:00", true},
        {"20060331", "2006-03-31", "", true},
        {"20060331-0700", "2006-03-31", "", true},
        {" 200603310915 ", "2006-03-31", "09:15", true},
        {"200603", "", "", true}, // month precision: nothing to key on
        {"", "", "", true},
        {"\"\"", "\"\"", "\"\"", true}, // the HL7 null stays itself
        {"20060231", "", "", false},    // no such day
        {"200603312400", "", "", false},
        {"200603311260", "", "", false},
        {"2006033", "", "", false},
        {"2006-03-31", "", "", false},
        {"20060331 0915", "", "", false},
        {"yesterday", "", "", false},
        {"20060", "", "", false},                // an odd count of digits
        {"200603310915301", "", "", false},      // more than seconds
        {"200603310915.5", "", "", false},       // a fraction needs the seconds
        {"20060331091530.", "", "", false},      // a point without a fraction
        {"20060331091530.12345", "", "", false}, // a fraction of five digits
        {"200603310915+05", "", "", false},      // a zone of two digits
        {"200603310915+05000", "", "", false},   // a zone of five digits
        {"200603310915+0500x", "", "", false},   // something after the zone
        {"2006", "", "", true},                  // year precision
        {"20060331091530.1", "2006-03-31", "09:15", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Hl7Timestamp ts = Hl7Timestamp::parse(QString::fromLatin1(c.value));
        EXPECT_EQ(ts.date.toStdString(), c.date);
        EXPECT_EQ(ts.time.toStdString(), c.time);
        EXPECT_EQ(ts.valid, c.valid);
    }
}

TEST(DateTimeFunctionsTest, StoredTextsReadAsKeyTexts)
{
    struct Case
    {
        const char* stored;
        const char* date; // nullptr: null
        const char* time;
    };
    const Case cases[] = {
        {"2006-03-31", "2006-03-31", nullptr},
        {"2006-03-31 09:05:00", "2006-03-31", "09:05"},
        {"2006-03-31T09:05:00.000", "2006-03-31", "09:05"},
        {"09:05", nullptr, "09:05"},
        {"09:05:59", nullptr, "09:05"},
        {"09:05:59.123", nullptr, "09:05"},
        {"", nullptr, nullptr},
        {"31/03/2006", nullptr, nullptr},
        {"9:05", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString d = DateTimeFunctions::dateString(QString::fromLatin1(c.stored));
        const QString t = DateTimeFunctions::timeString(QString::fromLatin1(c.stored));
        EXPECT_EQ(d.isNull(), c.date == nullptr);
        EXPECT_EQ(t.isNull(), c.time == nullptr);
        EXPECT_EQ(d.toStdString(), c.date ? c.date : "");
        EXPECT_EQ(t.toStdString(), c.time ? c.time : "");
    }
}

} // namespace
} // namespace ovhl7
