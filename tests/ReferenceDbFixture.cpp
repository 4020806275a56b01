/*
 * Sets up a fresh reference database for each test and each backend, and gives tests helpers that
 * run reference procedures by name, run SQL, and write HL7 messages into the database. Messages
 * are written through the same row builder and import writer a received message goes through.
 * writeMessageText first turns any line ends into carriage returns. It then reads the delimiters
 * from the MSH line and takes the known segment ids from HL7_Segment. Errors from the builder and
 * the writer become non-fatal test failures instead of exceptions. The parameter builders and
 * hl7Segment build the inputs that call and writeMessage take.
 */
#include "ReferenceDbFixture.h"

#include "common/Delimiters.h"
#include "common/ImportTable.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "parse/ImportRowBuilder.h"
#include "parse/KnownSegments.h"
#include "refdb/ReferenceDatabase.h"
#include "refdb/ReferenceSchema.h"

namespace ovhl7::test {

void ReferenceDbTest::SetUp()
{
    // GetParam() is the backend this instance of the suite runs on, so every test body runs once
    // per backend against its own database.
    db_ = std::make_unique<TestDatabase>(GetParam(), referenceSchema());
    OVHL7_REQUIRE_DATABASE(*db_);
}

QVector<Parameter> ReferenceDbTest::call(const QString& name, QVector<Parameter> params,
                                         ResultSet* rows)
{
    const Procedure* p = referenceProcedures().find(name);
    // An unknown name stops the test with an OvError that carries the name, instead of a null
    // dereference.
    if (!p)
        throw OvError(ErrorNumbers::Generic, QStringLiteral("no procedure ") + name);
    ProcedureCall c{connection(), params, {}};
    (*p)(c);
    // Only the last result set the procedure produced is handed back; a procedure that produced
    // none leaves rows as an empty ResultSet rather than unchanged.
    if (rows)
        *rows = c.resultSets.isEmpty() ? ResultSet{} : c.resultSets.last();
    return params;
}

void ReferenceDbTest::writeMessage(const QStringList& lines)
{
    // Carriage return is the HL7 segment separator, so each entry of lines becomes one segment.
    writeMessageText(connection(), lines.join(u'\r'));
}

void ReferenceDbTest::exec(const QString& sql, const QVariantList& values)
{
    sqlExecute(connection(), sql, values);
}

QVariant ReferenceDbTest::scalar(const QString& sql, const QVariantList& values)
{
    return sqlScalar(connection(), sql, values);
}

int ReferenceDbTest::count(const QString& sql, const QVariantList& values)
{
    // QVariant::toInt gives 0 for a null or non-numeric value, so a missing row counts as 0.
    return scalar(sql, values).toInt();
}

QString ReferenceDbTest::text(const QString& sql, const QVariantList& values)
{
    const QVariant v = scalar(sql, values);
    return v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed();
}

ResultSet ReferenceDbTest::select(const QString& sql, const QVariantList& values)
{
    return sqlSelect(connection(), sql, values);
}

void writeMessageText(Connection& connection, const QString& received)
{
    QString text = received;
    // CRLF is replaced before lone LF, so "a\r\nb" becomes "a\rb" and not "a\r\rb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(u'\n', u'\r');
    // Defaults used when the text has no usable MSH header.
    Delimiters d{"|", "^", "~", "\\", "&"};
    if (text.startsWith(QLatin1String("MSH")) && text.size() > 8) {
        d.field = text.mid(3, 1);
        const QString encoding = text.mid(4).section(d.field, 0, 0);
        d.component = encoding.mid(0, 1);
        d.repetition = encoding.mid(1, 1);
        d.escape = encoding.mid(2, 1);
        // The subcomponent separator is the last encoding character, not the fourth; with only
        // three characters "^~\" it comes out as the same character as escape.
        d.subComponent = encoding.right(1);
    }
    // The segment ids come from the database's own HL7_Segment table, so the builder recognises
    // exactly the segments this database knows.
    QStringList known;
    for (const auto& row :
         sqlSelect(connection, QStringLiteral("select segmentid from HL7_Segment")).rows)
        known << row[0].toString();
    const KnownSegments segments(known);
    QVector<ImportRow> rows;
    ImportRowBuilder builder(d, segments, rows, [](const OvError& e) {
        ADD_FAILURE() << e.description().toStdString();
    });
    builder.build(text);
    ovhl7::writeImportRows(connection, rows, [](const ImportRow&, const OvError& e) {
        ADD_FAILURE() << e.description().toStdString();
    });
}

Parameter inText(const QString& name, int size, const QVariant& value)
{
    return {name, ParamType::VarChar, ParamDirection::Input, size, value};
}
Parameter inInt(const QString& name, const QVariant& value)
{
    return {name, ParamType::Integer, ParamDirection::Input, 4, value};
}
Parameter outText(const QString& name, int size)
{
    return {name, ParamType::VarChar, ParamDirection::Output, size, {}};
}
Parameter outChar(const QString& name)
{
    return {name, ParamType::Char, ParamDirection::Output, 1, {}};
}
Parameter outInt(const QString& name)
{
    return {name, ParamType::Integer, ParamDirection::Output, 4, {}};
}

QString hl7Segment(const QString& id, std::initializer_list<std::pair<int, QString>> fields)
{
    // The comparison ignores case, so "msh" also gets the encoding characters and the shifted
    // numbering.
    const bool msh = id.compare(QLatin1String("MSH"), Qt::CaseInsensitive) == 0;
    QStringList parts{id};
    if (msh)
        parts << QStringLiteral("^~\\&");
    for (const auto& [n, value] : fields) {
        // For MSH, field 1 is the separator itself and is never written as a part, so field n sits
        // at parts[n-1]. For other segments it sits at parts[n]. For example, {{9, "ADT^A01"}} on
        // MSH gives "MSH|^~\&|||||||ADT^A01", and {{3, "X"}} on PID gives "PID|||X".
        const int index = msh ? n - 1 : n;
        // Fields may come in any order; gaps are filled with empty fields, and a field number
        // given twice keeps the later value.
        while (parts.size() <= index)
            parts << QString();
        parts[index] = value;
    }
    return parts.join(u'|');
}

} // namespace ovhl7::test
