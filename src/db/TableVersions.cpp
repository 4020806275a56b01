#include "db/TableVersions.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"

namespace ovhl7::TableVersions {

void create(Connection& connection, const QList<QByteArray>& tables)
{
    if (connection.backend() != Backend::PostgreSQL)
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Table versions are kept on PostgreSQL only."),
                      QStringLiteral("TableVersions::create"));
    // A sequence rather than a count per table: a version never comes back,
    // even when a row of the version table is deleted and made again.
    const QLatin1String versions(Table);
    sqlExecute(connection, QStringLiteral("create sequence %1_seq").arg(versions));
    sqlExecute(connection, QStringLiteral("create table %1 (table_name varchar(64) primary key, "
                                          "version bigint not null)")
                               .arg(versions));
    sqlExecute(connection,
               QStringLiteral(
                   "create function hl7_note_table_change() returns trigger language plpgsql as $$ "
                   "begin "
                   "insert into %1 (table_name, version) values (tg_table_name, nextval('%1_seq')) "
                   "on conflict (table_name) do update set version = excluded.version; "
                   "return null; "
                   "end $$")
                   .arg(versions));
    for (const QByteArray& table : tables) {
        const QString name = QString::fromLatin1(table);
        // For each statement, not each row: a statement that changes no row
        // still counts as a change, and one of many rows costs one update.
        sqlExecute(connection,
                   QStringLiteral("create trigger %1 after insert or update or delete or truncate "
                                  "on %2 for each statement execute function "
                                  "hl7_note_table_change()")
                       .arg(connection.quoteIdentifier(QLatin1String(TriggerPrefix) + name),
                            connection.quoteIdentifier(name)));
        sqlExecute(
            connection,
            QStringLiteral("insert into %1 (table_name, version) values (?, nextval('%1_seq'))")
                .arg(versions),
            {name});
    }
}

} // namespace ovhl7::TableVersions
