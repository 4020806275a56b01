#pragma once

#include "common/EmbeddedSchema.h"
#include "common/Settings.h"
#include "common/vdb.h"

#include <QString>
#include <QStringList>

namespace ovhl7 {

// How the program reaches its databases: the reference abstracting database
// of src/refdb serves the embedded backends. (Apart from DatabaseSetup and
// vdb, so that code bringing its own schema, the tests, does not link it.)

// The reference database as an embedded schema.
EmbeddedSchema referenceSchema();

// programVdb with the reference schema: every connection the program opens
// (import driver, start-up test, configuration dialog) is made from this.
vdb databaseVdb(const QString& home, const Settings& settings, const QString& database);

// initDatabases with the reference schema: ovhl7 --init-db.
QStringList initDatabases(const QString& home, const Settings& settings);

} // namespace ovhl7
