#pragma once

#include "db/OvError.h"
#include "parse/SplitTable.h"

#include <QStringView>
#include <functional>

namespace ovhl7 {

// Receives the failure of a split (more tokens than the table has slots).
using SplitErrorHandler = std::function<void(const OvError&)>;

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
