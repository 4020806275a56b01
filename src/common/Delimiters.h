#pragma once

#include <QString>

namespace ovhl7 {

// Separators of the current message as read from its MSH line. Each is empty
// until a message has set it; they survive from one message to the next.
struct Delimiters
{
    QString field;
    QString component;
    QString repetition;
    QString escape;
    QString subComponent;
};

} // namespace ovhl7
