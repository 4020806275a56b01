#pragma once

namespace ovhl7 {

class Connection;

// The demo site: two hospitals with an institution of every care type, the
// event table, the known segments, a field mapping with its lookups, a
// voucher rule and a routing rule. Enough to run every handler from the
// README. Throws OvError.
namespace DemoSiteData {
void insert(Connection& connection);
}

} // namespace ovhl7
