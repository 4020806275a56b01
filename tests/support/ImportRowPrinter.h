#pragma once

#include "common/ImportRow.h"

#include <ostream>

namespace ovhl7 {
// Readable import rows in failure output.
inline void PrintTo(const ImportRow& r, std::ostream* os)
{
    *os << "{occ " << r.Occurrence << ", " << r.segmentid.toStdString() << ", seq " << r.Sequence
        << ", \"" << r.Data.left(40).toStdString() << (r.Data.size() > 40 ? "...\"" : "\"")
        << ", sub " << r.Sub_Sequence << ", tri " << r.Tri_Sequence << "}";
}
} // namespace ovhl7
