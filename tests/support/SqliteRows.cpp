#include "SqliteRows.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ovhl7::test {

QList<QSqlRecord> sqliteRows(const QString& file, const QString& sql, const QVariantList& values,
                             QString* error)
{
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("ovhl7-test-sqlite-%1").arg(counter.fetchAndAddRelaxed(1));
    QList<QSqlRecord> rows;
    QString problem;
    if (!QFileInfo::exists(file)) {
        problem = QStringLiteral("no file ") + file;
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                problem = q.lastError().text();
            while (q.next())
                rows.append(q.record());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (error)
        *error = problem;
    return rows;
}

} // namespace ovhl7::test
