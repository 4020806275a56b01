#pragma once

#include <QString>
#include <QVariant>

namespace ovhl7 {

// Parameter types and directions of stored-procedure calls, with the
// numbers the database provider uses for them.
enum class ParamType
{
    VarChar = 200,
    Integer = 3,
    Char = 129
};
enum class ParamDirection
{
    Input = 1,
    Output = 2,
    InputOutput = 3
};

// One positional parameter of a stored-procedure call. The provider binds by
// position; the name is carried for the record only.
struct Parameter
{
    QString name;
    ParamType type = ParamType::VarChar;
    ParamDirection direction = ParamDirection::Input;
    int size = 0; // characters for text types; ignored for integers
    QVariant value;

    bool isInput() const { return direction != ParamDirection::Output; }
    bool isOutput() const { return direction != ParamDirection::Input; }
};

} // namespace ovhl7
