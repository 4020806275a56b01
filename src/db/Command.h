#pragma once

#include "db/Parameter.h"
#include "db/Recordset.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace ovhl7 {

class Connection;

// One stored-procedure call on a connection: parameters appended in the
// order the procedure declares them (they bind by position), executed
// without rows or opened as a recordset, outputs read back by position.
// Every failure (missing procedure, lost connection, time-out, bad value)
// throws OvError; a time-out carries ErrorNumbers::CommandTimeout.
//
// Input values are converted as the provider would: text parameters get the
// value as text, cut to their size (a null QVariant stays null, an empty or
// null QString is the empty text); integer parameters take numbers or
// numeric texts, anything else is ErrorNumbers::WrongValueType.
//
// On the embedded backends the call runs the registered procedure of that
// name inside one transaction: it commits when the procedure returns and is
// rolled back when it fails, so a failed call leaves nothing half done. On
// SQL Server it is the database's own procedure ({call NAME(?, ...)}).
class Command
{
  public:
    static constexpr int TimeoutSeconds = 300;

    Command(Connection& connection, QString procedureName);

    Command& append(const QString& name, ParamType type, ParamDirection direction, int size,
                    const QVariant& value = {});

    void execute();   // no rows are read
    Recordset open(); // the procedure's last result set, client side

    QVariant output(int position) const;     // raw value, null kept
    QString text(int position) const;        // trimmed of blanks; null becomes empty
    QString nonNullText(int position) const; // trimmed; throws OvError on null
    qint32 integer(int position) const;      // throws OvError on null or non-number

    const QVector<Parameter>& parameters() const { return params_; }

  private:
    ResultSet run();
    ResultSet runEmbedded(QVector<Parameter>& params);
    const Parameter& at(int position) const;

    Connection& connection_;
    QString name_;
    QVector<Parameter> params_;
};

} // namespace ovhl7
