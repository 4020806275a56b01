#pragma once

#include <QString>
#include <QVariant>

namespace ovhl7 {

class Connection;

// The abstract of a visit (AB_abstract) with its main visit record
// (ab_main), as the interface creates and updates it from a message.
namespace AbstractRecord {

// The stored care-type code of an institution's care type: 1 inpatient
// (A), 2 day surgery (D), 5 emergency (B); 0 for any other.
int careTypeCode(const QString& careType);

struct Keys
{
    QString chart;
    QString careType;
    qint32 site = 0;
    qint32 institution = -1;
    QString icdType;
    QString event;
    QString encounter;
};

// Creates the abstract (abstractId -1 or unknown) or updates it from the
// current message: visit keys, dates and times of the import rows, the
// patient's client-index entry and the AB_ABSTRACT field mapping. With a
// save history (history > 0) the mapped fields marked not updatable keep
// their values. Returns the abstract's identifier.
qint32 edit(Connection& connection, qint32 abstractId, qint32 history, const Keys& keys);

// The visit's abstract at an institution by chart, admit date and time.
QVariant find(Connection& connection, const QString& chart, const QString& admitDate,
              const QString& admitTime, const QVariant& institution);

// Whether a user has saved the abstract or completed it: its save history
// without the interface's own entries (88888), and 1 more when completed.
qint32 saveHistory(Connection& connection, qint32 abstractId);

constexpr qint32 InterfaceSave = 88888;

} // namespace AbstractRecord
} // namespace ovhl7
