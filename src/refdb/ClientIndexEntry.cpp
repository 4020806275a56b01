/*
 * Finds, creates and updates entries of CM_CPI and counts them per day in CM_CPIVolume. find first
 * checks one remembered lookup in the connection's cache, stored under the current change stamp of
 * cm_cpi. Otherwise it queries the table and remembers the answer, including a miss. edit looks
 * the chart up again when given no identifier, then builds an insert or an update from the mapped
 * values of the current message, taking column names only from mappableColumns. count writes only
 * for hospitals listed in HL7_Hospital.
 */
#include "refdb/ClientIndexEntry.h"

#include "db/Cached.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/SqlEngine.h"
#include "db/TableCache.h"
#include "refdb/ImportedMessage.h"
#include "refdb/MappedValues.h"
#include "refdb/MessageFields.h"

#include <QStringList>
#include <algorithm>
#include <any>

namespace ovhl7::ClientIndexEntry {

// Every name here goes straight into the SQL text that edit builds, so each must be a real CM_CPI
// column.
const QStringList& mappableColumns()
{
    static const QStringList columns = {QStringLiteral("LastName"),
                                        QStringLiteral("FirstName"),
                                        QStringLiteral("MiddleName"),
                                        QStringLiteral("BirthDate"),
                                        QStringLiteral("Gender"),
                                        QStringLiteral("HealthCardNumber"),
                                        QStringLiteral("HealthCardProvince"),
                                        QStringLiteral("Address"),
                                        QStringLiteral("City"),
                                        QStringLiteral("Province"),
                                        QStringLiteral("PostalCode"),
                                        QStringLiteral("Phone")};
    return columns;
}

namespace {

// The last chart looked up, kept while CM_CPI is unchanged: the handlers of
// one message ask for the same chart several times (before and after the
// entry is edited). One entry only, so that the connection keeps no more
// as charts go by.
struct LastFound
{
    QString chart;
    qint32 hospital = 0;
    // Empty when the chart had no entry, so a miss is remembered as well as a hit.
    std::optional<qint32> id;
};

const QByteArray LastFoundKey = QByteArrayLiteral("ClientIndexEntry::find");

std::optional<quint64> clientIndexStamp(Connection& c)
{
    // Empty when the engine gives no stamp for cm_cpi; then find always queries and keepFound
    // stores nothing.
    return c.engine().changeStamp({QByteArrayLiteral("cm_cpi")});
}

void keepFound(Connection& c, const QString& chart, qint32 hospital, std::optional<qint32> id)
{
    // The stamp is read after the caller's write, so an entry kept right after edit's insert
    // already matches the table as it now stands.
    if (const std::optional<quint64> stamp = clientIndexStamp(c))
        c.cache().put(LastFoundKey, *stamp, LastFound{chart, hospital, id});
}

} // namespace

std::optional<qint32> find(Connection& c, const QString& chart, qint32 hospital)
{
    if (const std::optional<quint64> stamp = clientIndexStamp(c)) {
        if (const std::any* kept = c.cache().find(LastFoundKey, *stamp)) {
            const auto& last = std::any_cast<const LastFound&>(*kept);
            // A different chart or hospital falls through to the query, whose answer then replaces
            // the kept entry.
            if (last.chart == chart && last.hospital == hospital)
                return last.id;
        }
    }
    const QVariant found = sqlScalar(
        c, QStringLiteral("select PatientID from CM_CPI where ChartNumber = ? and HospitalID = ?"),
        {chart, hospital});
    const std::optional<qint32> id =
        found.isNull() ? std::nullopt : std::optional<qint32>(found.toInt());
    keepFound(c, chart, hospital, id);
    return id;
}

QVariant patientOrNull(Connection& c, const QString& chart, qint32 hospital)
{
    const auto id = find(c, chart, hospital);
    // A null of type int rather than an invalid QVariant.
    return id ? QVariant(*id) : QVariant(QMetaType::fromType<int>());
}

qint32 edit(Connection& c, std::optional<qint32> patientId, const QString& chart, qint32 hospital)
{
    // A blank or all-space chart fails before any query, with the text a database gives for a null
    // ChartNumber.
    if (chart.trimmed().isEmpty())
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Cannot insert the value NULL into column 'ChartNumber', "
                                     "table 'CM_CPI'."));
    if (!patientId)
        patientId = find(c, chart, hospital); // an entry made since the caller looked
    // creating decides both which mapped values forColumns returns and whether an insert or an
    // update follows.
    const bool creating = !patientId.has_value();
    const QVector<MappedValue> values =
        MappedValues::load(c, QStringLiteral("CM_CPI"))
            .forColumns(mappableColumns(), creating, {QStringLiteral("ChartNumber")});
    const QString event = MessageFields::current(c).event;

    // Column names come from the fixed list above, never from the mapping's text.
    QStringList columns;
    QVariantList bound;
    for (const MappedValue& v : values) {
        columns << v.field;
        // An empty mapped value is bound as a null string, so the column gets null rather than
        // empty text.
        bound << (v.value.toString().isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                               : v.value);
    }
    if (creating) {
        QString sql = QStringLiteral("insert into CM_CPI (ChartNumber, HospitalID, LastHL7Event, "
                                     "LastUpdated");
        QString marks = QStringLiteral("?, ?, ?, CURRENT_TIMESTAMP");
        for (const QString& col : columns) {
            sql += QLatin1String(", ");
            sql += col;
            marks += QLatin1String(", ?");
        }
        // With mapped LastName and City the text becomes insert into CM_CPI (ChartNumber,
        // HospitalID, LastHL7Event, LastUpdated, LastName, City) values (?, ?, ?,
        // CURRENT_TIMESTAMP, ?, ?) returning PatientID; bound keeps the same order as columns
        // because one loop filled both.
        sql += QStringLiteral(") values (") + marks + QStringLiteral(") returning PatientID");
        const qint32 created =
            sqlScalar(c, sql, QVariantList{chart, hospital, event} + bound).toInt();
        // Keeping the new identifier lets the next find for this chart skip the query.
        keepFound(c, chart, hospital, created);
        return created;
    }
    QString sql = QStringLiteral("update CM_CPI set LastHL7Event = ?, LastUpdated = "
                                 "CURRENT_TIMESTAMP");
    for (const QString& col : columns) {
        sql += QLatin1String(", ");
        sql += col;
        sql += QLatin1String(" = ?");
    }
    sql += QStringLiteral(" where PatientID = ?");
    // No row changed means the given identifier has no entry, which is raised as an error rather
    // than passed over.
    if (sqlExecute(c, sql, QVariantList{event} + bound + QVariantList{*patientId}) == 0)
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Patient %1 is not in the client index.").arg(*patientId));
    return *patientId;
}

bool count(Connection& c, qint32 hospital, bool created)
{
    // The hospital list is read through cachedSelect, tied to hl7_hospital.
    const ResultSet hospitals = cachedSelect(c, {QByteArrayLiteral("hl7_hospital")},
                                             QStringLiteral("select HospitalID from HL7_Hospital"));
    if (std::none_of(hospitals.rows.cbegin(), hospitals.rows.cend(),
                     [&](const QVector<QVariant>& r) { return r[0].toInt() == hospital; }))
        return false;
    // One row per day and hospital: the first count of the day inserts 1, and later ones add 1 to
    // the same column through the conflict clause.
    static const QString countCreated = QStringLiteral(
        "insert into CM_CPIVolume (VolumeDate, HospitalID, Created) values (CURRENT_DATE, ?, 1) "
        "on conflict (VolumeDate, HospitalID) do update set Created = CM_CPIVolume.Created + 1");
    static const QString countUpdated = QStringLiteral(
        "insert into CM_CPIVolume (VolumeDate, HospitalID, Updated) values (CURRENT_DATE, ?, 1) "
        "on conflict (VolumeDate, HospitalID) do update set Updated = CM_CPIVolume.Updated + 1");
    sqlExecute(c, created ? countCreated : countUpdated, {hospital});
    return true;
}

} // namespace ovhl7::ClientIndexEntry
