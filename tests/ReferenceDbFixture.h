#pragma once

#include "common/ImportRow.h"
#include "db/Connection.h"
#include "db/Parameter.h"
#include "db/ResultSet.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <utility>

namespace ovhl7::test {

// A fresh reference database per test, once per backend (TestDatabase with
// the reference schema; PostgreSQL skipped without a server).
class ReferenceDbTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override;

    Connection& connection() { return db_->connection(); }
    vdb settings() const { return db_->settings(); } // to open a second connection

    // Runs a reference procedure directly, as the registry hands it the
    // positional parameters: outputs and rows out. Throws what it throws.
    QVector<Parameter> call(const QString& name, QVector<Parameter> params,
                            ResultSet* rows = nullptr);

    // The rows of one message (segment lines, usual delimiters), split by
    // the parser's row builder over the demo site's known segments and
    // written by the import writer, as a received message would be.
    void writeMessage(const QStringList& lines);
    void exec(const QString& sql, const QVariantList& values = {});
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // The first value of a query as a number, or as trimmed text ("<null>"
    // for a null).
    int count(const QString& sql, const QVariantList& values = {});
    QString text(const QString& sql, const QVariantList& values = {});
    ResultSet select(const QString& sql, const QVariantList& values = {});

  private:
    std::unique_ptr<TestDatabase> db_;
};

// Writes a whole received message (any line ends) as the parser would:
// delimiters from its MSH line, rows of the database's known segments.
void writeMessageText(Connection& connection, const QString& text);

// Parameter builders in the interface's own terms.
Parameter inText(const QString& name, int size, const QVariant& value);
Parameter inInt(const QString& name, const QVariant& value);
Parameter outText(const QString& name, int size);
Parameter outChar(const QString& name);
Parameter outInt(const QString& name);

// One segment line with the given fields set (HL7 numbering, so MSH-9 is
// the message type) and the others empty; MSH gets its encoding characters.
QString hl7Segment(const QString& id, std::initializer_list<std::pair<int, QString>> fields);

} // namespace ovhl7::test
