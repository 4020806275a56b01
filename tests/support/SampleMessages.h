#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ovhl7::test {

// The folder of public sample messages: tests/data/samples in the source tree,
// or $OVHL7_SAMPLES_DIR to run the same tests on other messages; empty when
// it does not exist.
inline QString samplesDir()
{
    const QString dir =
        qEnvironmentVariable("OVHL7_SAMPLES_DIR", QStringLiteral(OVHL7_SAMPLES_DIR));
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

// Every *.hl7 file one level below the samples folder, in name order.
inline QStringList sampleFiles()
{
    QStringList files;
    const QDir root(samplesDir());
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir d(root.filePath(sub));
        for (const QString& f : d.entryList({QStringLiteral("*.hl7")}, QDir::Files, QDir::Name))
            files << d.filePath(f);
    }
    return files;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The message of a sample file with its segments ended by CR.
inline QByteArray normalised(QByteArray text)
{
    text.replace("\r\n", "\r").replace('\n', '\r');
    while (text.endsWith("\r\r"))
        text.chop(1);
    if (!text.endsWith('\r'))
        text += '\r';
    return text;
}

// MSH-10, read straight from the header line; empty when the line is short.
inline QByteArray controlId(const QByteArray& message)
{
    const QByteArray line = message.left(message.indexOf('\r'));
    return line.size() > 3 ? line.split(line.at(3)).value(9) : QByteArray();
}

} // namespace ovhl7::test
