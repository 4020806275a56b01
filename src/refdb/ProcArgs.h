#pragma once

#include "db/Parameter.h"
#include "db/Procedure.h"

#include <QString>
#include <QVector>
#include <initializer_list>
#include <optional>

namespace ovhl7 {

// One parameter as a reference procedure declares it, like the header of a
// stored procedure: name, type, direction and size.
struct ProcParam
{
    QString name;
    ParamType type = ParamType::VarChar;
    ParamDirection direction = ParamDirection::Input;
    int size = 0;
};

// The caller's positional parameters seen through the procedure's own
// declaration, with the database's rules: too many or too few parameters,
// or an output requested of an input parameter, is an error; text inputs
// are cut to the declared size and integer inputs converted (empty text is
// 0, a non-number is an error); outputs are cut to the declared size and
// written only where the caller asked for output; a text output is never
// null.
class ProcArgs
{
  public:
    ProcArgs(ProcedureCall& call, QString procedure, std::initializer_list<ProcParam> declared);

    QString text(int pos) const; // null reads as empty text
    std::optional<qint32> integer(int pos) const;

    void setText(int pos, const QString& value);
    void setInteger(int pos, qint32 value);

  private:
    ProcedureCall& call_;
    QString procedure_;
    QVector<ProcParam> declared_;
};

} // namespace ovhl7
