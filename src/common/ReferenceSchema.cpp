#include "common/ReferenceSchema.h"

#include "common/DatabaseSetup.h"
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

// Kept here, apart from DatabaseSetup.cpp, so that code which brings its own
// schema (the tests) does not link the reference database.
vdb databaseVdb(const QString& home, const Settings& settings, const QString& database)
{
    return programVdb(home, settings, database, referenceSchema());
}

QStringList initDatabases(const QString& home, const Settings& settings)
{
    return initDatabases(home, settings, referenceSchema());
}

} // namespace ovhl7
