#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ovhl7::test {

// The folder of public sample messages: $OVHL7_SAMPLES, or ../shared/samples
// beside the source tree; empty when there is none.
inline QString samplesDir()
{
    const QStringList candidates = {qEnvironmentVariable("OVHL7_SAMPLES"),
                                    QStringLiteral(OVHL7_SAMPLES_DIR),
                                    QStringLiteral(OVHL7_SOURCE_DIR "/../../shared/samples")};
    for (const QString& dir : candidates) {
        if (!dir.isEmpty() && QDir(dir).exists())
            return QDir(dir).absolutePath();
    }
    return {};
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
