#include "parse/HeaderChecks.h"
#include "parse/ImportRowBuilder.h"
#include "parse/MessageHeader.h"
#include "support/ProgramFolder.h"
#include "support/SampleMessages.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

// Every public sample message goes through the header checks and the
// splitting without a failure; an accepted one gives rows that keep its
// values exactly (each row's data occurs in the message as received).
TEST(ParserSamplesTest, EverySampleParses)
{
    const QStringList known{"MSH", "EVN", "PID", "PD1", "NK1", "PV1", "PV2", "AL1", "DG1",
                            "PR1", "OBX", "IN1", "IN2", "GT1", "MRG", "SCH", "AIS", "NTE"};
    const QString samples = ovhl7::test::samplesDir();
    ASSERT_FALSE(samples.isEmpty())
        << "the sample messages are missing: tests/data/samples, or $OVHL7_SAMPLES_DIR";
    int files = 0;
    int accepted = 0;
    QDirIterator it(samples, {QStringLiteral("*.hl7")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString message = QString::fromUtf8(file.readAll());
        ++files;

        ProgramFolder folder;
        int failures = 0;
        const SplitErrorHandler onError = [&](const OvError&) { ++failures; };
        const MessageHeader header = readMessageHeader(message, folder.ctx.delimiters);
        const QString text = checkMessageHeader(folder.ctx, header, message, onError);
        EXPECT_EQ(failures, 0) << path.toStdString();
        EXPECT_FALSE(folder.ctx.delimiters.field.isEmpty()) << path.toStdString();
        // Many samples carry SFT or no EVN after MSH: refused by the header
        // checks, which is all that must happen to them.
        if (!folder.ctx.ResultText.isEmpty()) {
            EXPECT_TRUE(folder.ctx.ResultText.startsWith("Error: ")) << path.toStdString();
            continue;
        }
        ++accepted;

        QVector<ImportRow> rows;
        const KnownSegments segments(known);
        ImportRowBuilder builder(folder.ctx.delimiters, segments, rows, onError);
        builder.build(text);
        EXPECT_EQ(failures, 0) << path.toStdString();
        ASSERT_FALSE(rows.isEmpty()) << path.toStdString();
        for (const ImportRow& r : rows) {
            EXPECT_FALSE(r.Data.isEmpty()) << path.toStdString();
            EXPECT_TRUE(text.contains(r.Data)) << path.toStdString();
            EXPECT_GE(r.Sequence, 1);
            EXPECT_GE(r.Occurrence, 1);
            EXPECT_GE(r.Sub_Sequence, 1);
        }
    }
    EXPECT_GT(files, 30);
    EXPECT_GE(accepted, 15);
}
