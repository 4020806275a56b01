#include "refdb/ClientIndexEntry.h"

#include "db/OvError.h"
#include "db/Sql.h"
#include "refdb/ImportedMessage.h"
#include "refdb/MappedValues.h"
#include "refdb/MessageFields.h"

#include <QStringList>

namespace ovhl7::ClientIndexEntry {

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

std::optional<qint32> find(Connection& c, const QString& chart, qint32 hospital)
{
    const QVariant id = sqlScalar(
        c, QStringLiteral("select PatientID from CM_CPI where ChartNumber = ? and HospitalID = ?"),
        {chart, hospital});
    if (id.isNull())
        return std::nullopt;
    return id.toInt();
}

QVariant patientOrNull(Connection& c, const QString& chart, qint32 hospital)
{
    const auto id = find(c, chart, hospital);
    return id ? QVariant(*id) : QVariant(QMetaType::fromType<int>());
}

qint32 edit(Connection& c, std::optional<qint32> patientId, const QString& chart, qint32 hospital)
{
    if (chart.trimmed().isEmpty())
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Cannot insert the value NULL into column 'ChartNumber', "
                                     "table 'CM_CPI'."));
    if (!patientId)
        patientId = find(c, chart, hospital); // an entry made since the caller looked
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
        bound << (v.value.toString().isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                               : v.value);
    }
    if (creating) {
        QString sql = QStringLiteral("insert into CM_CPI (ChartNumber, HospitalID, LastHL7Event, "
                                     "LastUpdated");
        QString marks = QStringLiteral("?, ?, ?, CURRENT_TIMESTAMP");
        for (const QString& col : columns) {
            sql += QStringLiteral(", ") + col;
            marks += QStringLiteral(", ?");
        }
        sql += QStringLiteral(") values (") + marks + QStringLiteral(") returning PatientID");
        return sqlScalar(c, sql, QVariantList{chart, hospital, event} + bound).toInt();
    }
    QString sql = QStringLiteral("update CM_CPI set LastHL7Event = ?, LastUpdated = "
                                 "CURRENT_TIMESTAMP");
    for (const QString& col : columns)
        sql += QStringLiteral(", ") + col + QStringLiteral(" = ?");
    sql += QStringLiteral(" where PatientID = ?");
    if (sqlExecute(c, sql, QVariantList{event} + bound + QVariantList{*patientId}) == 0)
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Patient %1 is not in the client index.").arg(*patientId));
    return *patientId;
}

bool count(Connection& c, qint32 hospital, bool created)
{
    if (sqlScalar(c, QStringLiteral("select count(*) from HL7_Hospital where HospitalID = ?"),
                  {hospital})
            .toInt() == 0)
        return false;
    const QString column = created ? QStringLiteral("Created") : QStringLiteral("Updated");
    sqlExecute(c,
               QStringLiteral("insert into CM_CPIVolume (VolumeDate, HospitalID, %1) "
                              "values (CURRENT_DATE, ?, 1) on conflict (VolumeDate, HospitalID) "
                              "do update set %1 = CM_CPIVolume.%1 + 1")
                   .arg(column),
               {hospital});
    return true;
}

} // namespace ovhl7::ClientIndexEntry
