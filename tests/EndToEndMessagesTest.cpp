// Messages that each stop at one check of the interface, sent to the running
// program over TCP by hl7send (framed and unframed) and by mllp_send: every
// one is acknowledged with "AA", leaves its error line and its outcome line
// in the daily log file, and, once past the header and event checks, its row
// in the database's message log.

#include "support/AcknowledgementCheck.h"
#include "support/CaseNames.h"
#include "support/SampleMessages.h"
#include "support/ServiceProcess.h"
#include "support/SqliteRows.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

using namespace ovhl7::test;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

const QString CrLf = QStringLiteral("\r\n");

// An MSH line; charset fills MSH-18.
QByteArray msh(const QByteArray& type, const QByteArray& control, const QByteArray& charset = {})
{
    QList<QByteArray> f(charset.isEmpty() ? 12 : 18);
    f[0] = "MSH";
    f[1] = "^~\\&";
    f[2] = "REG";
    f[3] = "GENHOSP";
    f[4] = "OVHL7";
    f[5] = "ORVANE";
    f[6] = "20261212093000";
    f[8] = type;
    f[9] = control;
    f[10] = "P";
    f[11] = "2.3";
    if (!charset.isEmpty())
        f[17] = charset;
    return f.join('|');
}

QByteArray pid(const QByteArray& chart, const QByteArray& name = "DOE^JANE")
{
    return "PID|1||" + (chart.isEmpty() ? QByteArray() : chart + "^^^GENHOSP^MR") + "||" + name +
           "||19700101|F|||12 MAIN ST^^TOWN^ON^K1A0B1";
}

// A PV1 of the demo site's acute institution GENHOSP (PV1-3.4) with the
// admit (PV1-44) and discharge (PV1-45) time stamps.
QByteArray pv1(const QByteArray& admit, const QByteArray& discharge = {})
{
    QList<QByteArray> f(46);
    f[0] = "PV1";
    f[1] = "1";
    f[2] = "I";
    f[3] = "W1^101^A^GENHOSP";
    f[7] = "004777^ATTEND^AARON^A";
    f[10] = "MED";
    f[19] = "E123";
    f[44] = admit;
    f[45] = discharge;
    return f.join('|');
}

QByteArray message(const QList<QByteArray>& segments)
{
    return segments.join('\r') + '\r';
}

struct Check
{
    const char* name;
    QByteArray message;
    QString errorLine;   // a whole line of the log file
    QString outcomeLine; // the first pass's outcome line
    bool rawInLog;       // the received data written to the log file
    bool inMessageLog;   // a row in HL7_MessageLog
    QString chart;       // that row's ChartNumber
};

// In the order sent: the event of a message whose header is rejected is the
// one of the message before it.
QList<Check> checks()
{
    return {
        // A valid registration that dispatch refuses for an inpatient
        // institution.
        {"Registration",
         message({msh("ADT^A04", "CTRL-ADMIT"), "EVN|A04|20261212093000", pid("C100"),
                  pv1("202612120915")}),
         "Error: A04 is reserved for Day Surgery or Emergency.",
         "Not processed: A04   on DataBase(ORVANE)", true, true, "C100"},
        {"EventsDiffer",
         message({msh("ADT^A01", "CTRL-EVN"), "EVN|A02|20261212093000", pid("C101"),
                  pv1("202612120915")}),
         "Error: Event in MSH(A01) and EVN(A02) are different. ",
         "Not processed: A01   on DataBase(ORVANE)",
         true,
         false,
         {}},
        // No database row (the event check comes before the message log),
        // but the received data is kept in the log file.
        {"UnknownEvent",
         message({msh("ADT^X40", "CTRL-X40"), "EVN|X40|20261212093000", pid("C102"),
                  pv1("202612120915")}),
         "Error: Unknown Event(X40).",
         "Not processed: X40   on DataBase(ORVANE)",
         true,
         false,
         {}},
        {"MissingChartNumber",
         message({msh("ADT^A01", "CTRL-NOCHART"), "EVN|A01|20261212093000", pid({}),
                  pv1("202612120915")}),
         "Error: Missing chart number.", "Not processed: A01   on DataBase(ORVANE)", true, true,
         ""},
        {"DischargeBeforeAdmission",
         message({msh("ADT^A03", "CTRL-DISCH"), "EVN|A03|20261212093000", pid("C104"),
                  pv1("202612120915", "202612111000")}),
         "Error: DischargeDateTime(2026-12-11 10:00) is less than AdmitDateTime(2026-12-12 "
         "09:15).",
         "Not processed: A03   on DataBase(ORVANE)", true, true, "C104"},
        {"ShortHeader",
         message({"MSH|^~\\&|REG|GENHOSP", "EVN|A01|20261212093000", pid("C105")}),
         "Error: The first line isn't MSH or doesn't have enough information. ",
         // A refused header has no event of its own; the previous message's
         // is not named.
         "Not processed:    on DataBase(ORVANE)",
         true,
         false,
         {}},
        {"MissingDelimiter",
         message({"MSH|^~|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A02|CTRL-DELIM|P|2.3",
                  "EVN|A02|20261212093000", pid("C106")}),
         "Error: All delimeters must have a value. ",
         "Not processed: A02   on DataBase(ORVANE)",
         true,
         false,
         {}},
    };
}

// The outcome lines of the log file: the first pass's, and the test pass's
// with "Test".
const QRegularExpression& outcomePattern()
{
    static const QRegularExpression p(QStringLiteral(
        R"(^(Processed|Not processed|Critical Error): .*   on (Test )?DataBase\([^)]*\)$)"));
    return p;
}

// The log cut after every first-pass outcome line: part k holds what message
// k wrote (its received data, its result lines), ending with its outcome.
QStringList partsByOutcome(const QByteArray& log)
{
    QStringList parts;
    QString current;
    for (const QString& line : QString::fromUtf8(log).split(CrLf)) {
        current += line + CrLf;
        const QRegularExpressionMatch m = outcomePattern().match(line);
        if (m.hasMatch() && m.captured(2).isEmpty()) {
            parts << current;
            current.clear();
        }
    }
    return parts;
}

QStringList lines(const QString& text)
{
    return text.split(CrLf);
}

// What a sender puts on the wire: mllp_send strips the final CR.
QString sentText(const QByteArray& m)
{
    return QString::fromLatin1(m.endsWith('\r') ? m.chopped(1) : m);
}

std::string text(const ovhl7::test::SqliteRow& r, const char* column)
{
    return r.value(column).toString().toStdString();
}

class EndToEndMessagesTest : public ::testing::TestWithParam<Sender>
{
  protected:
    void SetUp() override
    {
        if (GetParam() == Sender::MllpSend && mllpSendProgram().isEmpty())
            GTEST_SKIP() << "python3-hl7 (mllp_send) is not installed";
        ASSERT_EQ(
            service.start(QStringLiteral("Database1=ORVANE\r\nProvider=SQLite\r\nQuote=%1\r\n")
                              .arg(framed(GetParam()) ? "Y" : "N")),
            "");
    }

    ServiceProcess service;
};

TEST_P(EndToEndMessagesTest, EveryCheckIsLoggedRecordedAndAcknowledged)
{
    const QList<Check> cases = checks();
    QList<QByteArray> messages;
    for (const Check& c : cases)
        messages << c.message;

    const SendResult sent = sendWith(GetParam(), service.port(), messages, service.home());
    ASSERT_EQ(sent.error, "");
    ASSERT_EQ(sent.acks.size(), cases.size());

    // Everything of a message is in the log before its acknowledgement.
    const QStringList parts = partsByOutcome(service.dailyLog());
    ASSERT_EQ(parts.size(), cases.size()) << service.dailyLog().toStdString();
    for (int i = 0; i < cases.size(); ++i) {
        const Check& c = cases[i];
        SCOPED_TRACE(c.name);
        expectAcknowledgement(sent.acks[i], controlId(c.message), '|', c.name);
        const QStringList logLines = lines(parts[i]);
        EXPECT_TRUE(logLines.contains(c.errorLine)) << parts[i].toStdString();
        EXPECT_EQ(logLines.value(logLines.size() - 2).toStdString(), c.outcomeLine.toStdString())
            << parts[i].toStdString();
        EXPECT_EQ(parts[i].contains(QStringLiteral("  TCP Connection: Data Arrival\r\n")),
                  c.rawInLog);
        EXPECT_EQ(parts[i].contains(sentText(c.message)), c.rawInLog) << parts[i].toStdString();
    }
    EXPECT_TRUE(service.running());
    ASSERT_TRUE(service.stop());

    QString error;
    const QList<ovhl7::test::SqliteRow> rows =
        sqliteRows(service.databaseFile("ORVANE"),
                   "select HL7Event, ChartNumber, InstitutionNumber, ProcessFlag, HL7Notes, "
                   "ProcessNotes, HL7Transaction from HL7_MessageLog order by LogID",
                   {}, &error);
    ASSERT_EQ(error, "");
    QList<Check> logged;
    for (const Check& c : cases) {
        if (c.inMessageLog)
            logged << c;
    }
    ASSERT_EQ(rows.size(), logged.size());
    for (int i = 0; i < logged.size(); ++i) {
        const Check& c = logged[i];
        const ovhl7::test::SqliteRow& r = rows[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(r, "HL7Event"), c.outcomeLine.section(' ', 2, 2).toStdString());
        EXPECT_EQ(text(r, "ChartNumber"), c.chart.toStdString());
        EXPECT_EQ(text(r, "InstitutionNumber"), "GENHOSP");
        EXPECT_EQ(text(r, "ProcessFlag"), "Not Processed");
        EXPECT_TRUE(lines(r.value("HL7Notes").toString()).contains(c.errorLine))
            << text(r, "HL7Notes");
        EXPECT_EQ(text(r, "ProcessNotes"), c.outcomeLine.toStdString());
        EXPECT_EQ(sentText(r.value("HL7Transaction").toString().toLatin1()).toStdString(),
                  sentText(c.message).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, EndToEndMessagesTest,
                         ::testing::Values(Sender::Hl7sendFramed, Sender::Hl7sendUnframed,
                                           Sender::MllpSend),
                         [](const auto& info) { return senderName(info.param); });

// With Test=Y every message is processed again on Database2: two outcome
// lines, one row in each database's message log, the received data logged
// once.
TEST(EndToEndTestModeTest, EveryMessageHasAnOutcomeOnBothDatabases)
{
    ServiceProcess service;
    ASSERT_EQ(service.start("Database1=ORVANE\r\nDatabase2=TRAINING\r\nTest=Y\r\nQuote=Y\r\n"), "");
    const QList<Check> all = checks();
    const QList<Check> cases = {all[0], all[4]}; // a registration, a discharge before it
    const SendResult sent =
        sendWithHl7send(service.port(), {cases[0].message, cases[1].message}, true, service.home());
    ASSERT_EQ(sent.error, "");
    ASSERT_EQ(sent.acks.size(), 2);

    QStringList outcomes;
    const QByteArray log = service.dailyLog();
    for (const QString& line : lines(QString::fromUtf8(log))) {
        if (outcomePattern().match(line).hasMatch())
            outcomes << line;
    }
    EXPECT_EQ(outcomes.join('\n').toStdString(), "Not processed: A04   on DataBase(ORVANE)\n"
                                                 "Not processed: A04   on Test DataBase(TRAINING)\n"
                                                 "Not processed: A03   on DataBase(ORVANE)\n"
                                                 "Not processed: A03   on Test DataBase(TRAINING)");
    for (const Check& c : cases) {
        SCOPED_TRACE(c.name);
        expectAcknowledgement(sent.acks[&c == &cases[0] ? 0 : 1], controlId(c.message), '|',
                              c.name);
        EXPECT_EQ(QString::fromUtf8(log).count(sentText(c.message)), 1);
        EXPECT_EQ(lines(QString::fromUtf8(log)).count(c.errorLine), 2);
    }
    ASSERT_TRUE(service.stop());

    for (const char* database : {"ORVANE", "TRAINING"}) {
        SCOPED_TRACE(database);
        QString error;
        const QList<ovhl7::test::SqliteRow> rows = sqliteRows(
            service.databaseFile(database),
            "select HL7Event, ProcessNotes from HL7_MessageLog order by LogID", {}, &error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(rows.size(), 2);
        const QString on = database == QLatin1String("ORVANE")
                               ? QStringLiteral("   on DataBase(ORVANE)")
                               : QStringLiteral("   on Test DataBase(TRAINING)");
        EXPECT_EQ(text(rows[0], "ProcessNotes"), ("Not processed: A04" + on).toStdString());
        EXPECT_EQ(text(rows[1], "ProcessNotes"), ("Not processed: A03" + on).toStdString());
    }
}

// Names with accents, in UTF-8 when MSH-18 says "UNICODE UTF-8" and in
// ISO 8859-1 when MSH-18 is empty, reach the import rows, the log file
// (UTF-8) and the message log as the sender meant them.
struct CharsetCase
{
    const char* name;
    QByteArray charset; // MSH-18
    QByteArray (QString::*encode)() const&;
};

class EndToEndCharsetTest : public ::testing::TestWithParam<CharsetCase>
{
};

TEST_P(EndToEndCharsetTest, AccentedNamesArriveAsSent)
{
    const CharsetCase& cs = GetParam();
    ServiceProcess service;
    ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n"), "");

    struct Sent
    {
        Sender sender;
        QString family, given;
    };
    QList<Sent> sends = {{Sender::Hl7sendFramed, QStringLiteral("MÜLLER"), QStringLiteral("Zoë")}};
    if (!mllpSendProgram().isEmpty())
        sends.append({Sender::MllpSend, QStringLiteral("GARCÍA"), QStringLiteral("José")});

    for (int i = 0; i < sends.size(); ++i) {
        const Sent& s = sends[i];
        SCOPED_TRACE(senderName(s.sender));
        // A new sender connects once the last one's connection is closed
        // and the program listens again.
        ASSERT_TRUE(service.waitForLog("Listening...connection was dropped on ", i));
        const QString name = s.family + u'^' + s.given;
        const QByteArray m = message(
            {msh("ADT^A01", "CTRL-NAME" + QByteArray::number(i), cs.charset),
             "EVN|A01|20261212093000", pid("C200", (name.*cs.encode)()), pv1("202612120915")});
        const SendResult sent = sendWith(s.sender, service.port(), {m}, service.home());
        ASSERT_EQ(sent.error, "");
        ASSERT_EQ(sent.acks.size(), 1);
        expectAcknowledgement(sent.acks[0], controlId(m), '|', cs.name);

        QString error;
        const QList<ovhl7::test::SqliteRow> rows =
            sqliteRows(service.databaseFile("ORVANE"),
                       "select Sub_Sequence, Data from hl7_tempimport "
                       "where segmentid = 'PID' and Sequence = 5 "
                       "order by Sub_Sequence",
                       {}, &error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(text(rows[0], "Data"), s.family.toStdString());
        EXPECT_EQ(text(rows[1], "Data"), s.given.toStdString());
        EXPECT_TRUE(QString::fromUtf8(service.dailyLog()).contains(name))
            << service.dailyLog().toStdString();
    }
    ASSERT_TRUE(service.stop());

    QString error;
    const QList<ovhl7::test::SqliteRow> rows =
        sqliteRows(service.databaseFile("ORVANE"),
                   "select HL7Transaction from HL7_MessageLog order by LogID", {}, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(rows.size(), sends.size());
    for (int i = 0; i < sends.size(); ++i)
        EXPECT_TRUE(rows[i]
                        .value("HL7Transaction")
                        .toString()
                        .contains(sends[i].family + u'^' + sends[i].given))
            << text(rows[i], "HL7Transaction");
}

INSTANTIATE_TEST_SUITE_P(Charsets, EndToEndCharsetTest,
                         ::testing::Values(CharsetCase{"Utf8", "UNICODE UTF-8", &QString::toUtf8},
                                           CharsetCase{"Latin1", {}, &QString::toLatin1}),
                         CaseName());

} // namespace
