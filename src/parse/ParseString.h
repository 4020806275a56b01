#pragma once

#include "db/OvError.h"
#include "parse/SplitTable.h"

#include <QStringView>
#include <functional>

namespace ovhl7 {

// Receives the failure of a split (more tokens than the table has slots).
using SplitErrorHandler = std::function<void(const OvError&)>;

// The position of the first c in text at or after from; -1 when none.
// The values between delimiters are a few characters long: a plain loop
// finds the next delimiter in fewer steps than Qt's search, which sets up a
// vector search at every call.
inline qsizetype findDelimiter(QStringView text, QChar c, qsizetype from = 0)
{
    const QChar* data = text.data();
    for (qsizetype i = from, n = text.size(); i < n; ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// Splits text at every delimiter into table and returns the token count.
// Adjacent delimiters give empty tokens; a delimiter at the very end gives
// no empty last token; empty text gives 0. An empty delimiter leaves the
// text whole (one token). More tokens than the table holds is a failure:
// onError is told, the table is left empty and the result is 0.
qint16 ParseString(QStringView text, SplitTable& table, QStringView delimiter,
                   const SplitErrorHandler& onError);

// Removes the first non-empty line (lines end with CR) from text and returns
// it without its CR. The last line needs no CR. Returns an empty view and
// leaves text empty when only empty lines remain.
QStringView GetLine(QStringView& text);

} // namespace ovhl7
