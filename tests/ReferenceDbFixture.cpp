#include "ReferenceDbFixture.h"

#include "common/OvError.h"
#include "common/Procedure.h"
#include "refdb/RefSql.h"
#include "refdb/ReferenceDatabase.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace ovhl7::test {

namespace {

const char* const pgUser = "MYB1104UB0";
const char* const pgPassword = "P7R2X904518836431QZT";

// Runs one statement on the server's maintenance database.
bool adminExec(const QString& sql, QString* error)
{
    const QString name = QStringLiteral("refdb-admin-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qEnvironmentVariable("OVHL7_TEST_PGHOST"));
        db.setPort(qEnvironmentVariableIntValue("OVHL7_TEST_PGPORT"));
        db.setUserName(QLatin1String(pgUser));
        db.setPassword(QLatin1String(pgPassword));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

const QSet<QString> setIdSegments = {"NK1", "PV1", "AL1", "IN1", "ZCD", "ZIB", "PID", "DG1", "OBX"};

} // namespace

void ReferenceDbTest::SetUp()
{
    if (GetParam() == Backend::SQLite) {
        ASSERT_TRUE(dir_.isValid());
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.uniqueName());
        db.setDatabaseName(dir_.filePath(QStringLiteral("ref.db")));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        connection.attach(db, Backend::SQLite, &referenceProcedures());
    } else {
        if (qEnvironmentVariableIsEmpty("OVHL7_TEST_PGHOST") ||
            qEnvironmentVariableIsEmpty("OVHL7_TEST_PGPORT"))
            GTEST_SKIP() << "PostgreSQL tests need OVHL7_TEST_PGHOST and OVHL7_TEST_PGPORT";
        pgDatabase_ =
            QStringLiteral("ovhl7_ref_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        QString error;
        ASSERT_TRUE(adminExec(QStringLiteral("CREATE DATABASE ") + pgDatabase_, &error))
            << error.toStdString();
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection.uniqueName());
        db.setHostName(qEnvironmentVariable("OVHL7_TEST_PGHOST"));
        db.setPort(qEnvironmentVariableIntValue("OVHL7_TEST_PGPORT"));
        db.setUserName(QLatin1String(pgUser));
        db.setPassword(QLatin1String(pgPassword));
        db.setDatabaseName(pgDatabase_);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        connection.attach(db, Backend::PostgreSQL, &referenceProcedures());
    }
    createReferenceDatabase(connection);
    prepareReferenceConnection(connection);
}

void ReferenceDbTest::TearDown()
{
    connection.close();
    if (!pgDatabase_.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgDatabase_),
                  nullptr);
}

QVector<Parameter> ReferenceDbTest::call(const QString& name, QVector<Parameter> params,
                                         ResultSet* rows)
{
    const Procedure* p = referenceProcedures().find(name);
    if (!p)
        throw OvError(ErrorNumbers::Generic, QStringLiteral("no procedure ") + name);
    ProcedureCall c{connection, params, {}};
    (*p)(c);
    if (rows)
        *rows = c.resultSets.isEmpty() ? ResultSet{} : c.resultSets.last();
    return params;
}

void ReferenceDbTest::writeImportRows(const QVector<ImportRow>& rows)
{
    // One transaction, as the parser writes a message.
    connection.database().transaction();
    for (const ImportRow& r : rows)
        exec(QStringLiteral("insert into hl7_tempimport (Occurrence, segmentid, Sequence, Data, "
                            "Sub_Sequence, Tri_Sequence) values (?, ?, ?, ?, ?, ?)"),
             {r.Occurrence, r.segmentid, r.Sequence, r.Data, r.Sub_Sequence, r.Tri_Sequence});
    connection.database().commit();
}

void ReferenceDbTest::exec(const QString& sql, const QVariantList& values)
{
    RefSql::run(connection, sql, values);
}

QVariant ReferenceDbTest::scalar(const QString& sql, const QVariantList& values)
{
    return RefSql::scalar(connection, sql, values);
}

ResultSet ReferenceDbTest::select(const QString& sql, const QVariantList& values)
{
    return RefSql::select(connection, sql, values);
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

QVector<ImportRow> importRows(const QStringList& lines)
{
    QVector<ImportRow> rows;
    QHash<QString, int> counts;
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'|');
        const QString seg = fields.first();
        const QString upper = seg.toUpper();
        int occurrence = 1;
        if (setIdSegments.contains(upper) && fields.size() > 1) {
            bool ok = false;
            const int setId = fields[1].toInt(&ok);
            occurrence = ok && setId > 0 ? setId : 1;
        } else {
            occurrence = ++counts[upper];
        }
        for (int i = 1; i < fields.size(); ++i) {
            if (fields[i].isEmpty() || (upper == QLatin1String("MSH") && i == 1))
                continue;
            const QStringList reps = fields[i].split(u'~');
            for (int k = 0; k < reps.size(); ++k) {
                const QStringList comps = reps[k].split(u'^');
                for (int j = 0; j < comps.size(); ++j) {
                    if (comps[j].isEmpty())
                        continue;
                    const auto base = [&](int tri, const QString& data) {
                        ImportRow r;
                        r.Occurrence = qint16(occurrence + k);
                        r.segmentid = seg;
                        r.Sequence = qint16(i);
                        r.Data = data;
                        r.Sub_Sequence = qint16(j + 1);
                        r.Tri_Sequence = qint16(tri);
                        rows << r;
                    };
                    if (comps.size() > 1 && comps[j].contains(u'&')) {
                        const QStringList subs = comps[j].split(u'&');
                        for (int t = 0; t < subs.size(); ++t)
                            if (!subs[t].isEmpty())
                                base(t + 1, subs[t]);
                    } else {
                        base(0, comps[j]);
                    }
                }
            }
        }
    }
    return rows;
}

QString hl7Segment(const QString& id, std::initializer_list<std::pair<int, QString>> fields)
{
    const bool msh = id.compare(QLatin1String("MSH"), Qt::CaseInsensitive) == 0;
    QStringList parts{id};
    if (msh)
        parts << QStringLiteral("^~\\&");
    for (const auto& [n, value] : fields) {
        const int index = msh ? n - 1 : n;
        while (parts.size() <= index)
            parts << QString();
        parts[index] = value;
    }
    return parts.join(u'|');
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::PostgreSQL ? "PostgreSQL" : "SQLite";
}

} // namespace ovhl7::test
