#pragma once

#include "db/EmbeddedSchema.h"

namespace ovhl7 {

// The reference abstracting database of src/refdb as an embedded schema.
EmbeddedSchema referenceSchema();

} // namespace ovhl7
