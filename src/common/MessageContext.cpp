#include "common/MessageContext.h"

#include "common/CTable.h"

namespace ovhl7 {

// Out of line so that CTable only needs to be complete here.
MessageContext::~MessageContext() = default;

} // namespace ovhl7
