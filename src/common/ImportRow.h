#pragma once

#include <QString>

namespace ovhl7 {

// One stored value of the current message, a row of hl7_tempimport.
struct ImportRow
{
    qint16 Occurrence = 1;
    QString segmentid;       // as written in the line, not upper-cased
    qint16 Sequence = 0;     // field number; MSH fields one lower
    QString Data;            // as received, escapes included
    qint16 Sub_Sequence = 1; // component, 1 for a field stored whole
    qint16 Tri_Sequence = 0; // sub-component, 0 when not a sub-component

    bool operator==(const ImportRow&) const = default;
};

} // namespace ovhl7
