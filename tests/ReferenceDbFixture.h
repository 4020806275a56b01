#pragma once

#include "common/Connection.h"
#include "common/ImportRow.h"
#include "common/Parameter.h"
#include "common/ResultSet.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace ovhl7::test {

// A fresh reference database per test, once per backend: a SQLite file in
// a temporary folder, or a new PostgreSQL database on the server named by
// OVHL7_TEST_PGHOST / OVHL7_TEST_PGPORT (skipped when they are not set).
class ReferenceDbTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a reference procedure as the interface calls it: positional
    // parameters in, outputs and rows out. Throws what the procedure throws.
    QVector<Parameter> call(const QString& name, QVector<Parameter> params,
                            ResultSet* rows = nullptr);

    void writeImportRows(const QVector<ImportRow>& rows);
    void exec(const QString& sql, const QVariantList& values = {});
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    ResultSet select(const QString& sql, const QVariantList& values = {});

    Connection connection;

  private:
    QTemporaryDir dir_;
    QString pgDatabase_;
};

// Parameter builders in the interface's own terms.
Parameter inText(const QString& name, int size, const QVariant& value);
Parameter inInt(const QString& name, const QVariant& value);
Parameter outText(const QString& name, int size);
Parameter outChar(const QString& name);
Parameter outInt(const QString& name);

// Import rows of segment lines as the parser stores them (field
// separator |, components ^, repetitions ~, sub-components &; MSH fields
// one lower; set-id segments numbered by their set id, repetitions as
// further occurrences). A small stand-in so these tests need no parser.
QVector<ImportRow> importRows(const QStringList& lines);

// One segment line with the given fields set (HL7 numbering, so MSH-9 is
// the message type) and the others empty; MSH gets its encoding characters.
QString hl7Segment(const QString& id, std::initializer_list<std::pair<int, QString>> fields);

// Backend name for test names.
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

} // namespace ovhl7::test
