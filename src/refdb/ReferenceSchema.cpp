/*
 * Bundles the reference database's set-up functions and its procedure registry into one
 * EmbeddedSchema; the registry pointer refers to a static that lasts for the whole program.
 */
#include "refdb/ReferenceSchema.h"

#include "refdb/ReferenceDatabase.h"

namespace ovhl7 {

EmbeddedSchema referenceSchema()
{
    EmbeddedSchema s;
    s.hasSchema = &hasReferenceSchema;
    s.create = &createReferenceDatabase;
    s.prepare = &prepareReferenceConnection;
    s.procedures = &referenceProcedures();
    return s;
}

} // namespace ovhl7
