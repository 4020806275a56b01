/*
 * Reads query results from an SQLite file on an engine and Connection made just for the call. The
 * select runs through sqlSelect, and each row is wrapped with one shared, lower-cased column list
 * so that SqliteRow can look values up by name in any case. An OvError becomes the error text.
 */
#include "SqliteRows.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/SqliteEngine.h"

#include <QFileInfo>

namespace ovhl7::test {

QList<SqliteRow> sqliteRows(const QString& file, const QString& sql, const QVariantList& values,
                            QString* error)
{
    QList<SqliteRow> rows;
    QString problem;
    // A missing file is reported without trying to open it.
    if (!QFileInfo::exists(file)) {
        problem = QStringLiteral("no file ") + file;
    } else {
        try {
            auto engine = std::make_unique<SqliteEngine>();
            engine->open(file, 10000);
            Connection c;
            c.attach(std::move(engine), nullptr);
            const ResultSet rs = sqlSelect(c, sql, values);
            // One column list, shared by every row.
            auto columns = std::make_shared<QStringList>();
            for (const QString& name : rs.columns)
                *columns << name.toLower();
            for (const auto& row : rs.rows)
                rows.append(SqliteRow(columns, row));
        } catch (const OvError& e) {
            problem = e.description();
        }
    }
    if (error)
        *error = problem;
    return rows;
}

} // namespace ovhl7::test
