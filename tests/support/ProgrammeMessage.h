#pragma once

#include <QString>
#include <QStringList>

namespace ovhl7 {
class Connection;
struct MessageContext;
} // namespace ovhl7

namespace ovhl7::test {

// Messages for the demo site's programme institutions.
struct ProgrammeMessage
{
    QString event = {};                       // "A01", "S12"
    QString institution = {};                 // PV1-3.4, e.g. "GENLTC"
    QString chart = {};                       // PID-3.1
    QString admit = {};                       // PV1-44 (HL7 time stamp)
    QString discharge = {};                   // PV1-45
    QString encounter = QStringLiteral("E1"); // PV1-19
    QString name = QStringLiteral("DOE^JANE");
    QStringList extra = {}; // further segments (MRG, SCH, AIL...)
    QString control = QStringLiteral("CTRL");

    QString text() const; // segments joined by CR
};

// One message through the steps of the import driver that the programmes
// see, on an open reference database: rows written, keys extracted, the
// event's echo read, the mapped tables loaded, dispatched by care type.
// Returns the result text.
QString runThroughDispatch(Connection& connection, MessageContext& ctx, const QString& text);

} // namespace ovhl7::test
