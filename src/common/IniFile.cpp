/*
 * Loads a profile file into memory as a list of lines, answers lookups against those lines and
 * saves them back whole. Each lookup goes through findSection and then findKey, which scan the
 * lines in order and compare names without regard to case. setValue either rewrites the line it
 * finds or inserts a new one. save writes every line with CR LF through QSaveFile, so the file on
 * disk changes only when the commit succeeds.
 */
#include "common/IniFile.h"

#include "db/OvError.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace ovhl7 {

namespace {

// Only a trimmed line bracketed by [ and ] counts, so "  [ Main ]  " gives the name "Main".
bool isSectionHeader(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Comment lines and lines with no key before the first = are skipped, and "a = b = c" gives key
// "a" and value "b = c".
bool keyOf(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    // An eq of 0 means an empty key, as in "=x", which is not a key line.
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path))
{
    QFile f(path_);
    // An unreadable or absent file leaves lines_ empty, so lookups return their defaults and save
    // creates the file.
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(f.readAll());
        lines_ = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        // Drops the empty piece that a final line break leaves, so that a load followed by a save
        // does not add a blank line.
        if (!lines_.isEmpty() && lines_.last().isEmpty())
            lines_.removeLast();
    }
}

int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        QString name;
        if (isSectionHeader(lines_[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(const QString& section, const QString& key) const
{
    const int start = findSection(section);
    if (start < 0)
        return -1;
    // The scan stops at the next header, and findSection returns the first match, so with
    // duplicate sections only the first is searched.
    for (int i = start + 1; i < lines_.size() && !isSectionHeader(lines_[i]); ++i) {
        QString k;
        if (keyOf(lines_[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key,
                       const QString& defaultValue) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return defaultValue;
    QString k, v;
    // This cannot fail, because findKey has already accepted the line.
    keyOf(lines_[i], &k, &v);
    return v;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + value;
    const int i = findKey(section, key);
    if (i >= 0) {
        // The whole line is rewritten as key=value, so the key's old spacing and case are replaced
        // by those passed in.
        lines_[i] = line;
        return;
    }
    int start = findSection(section);
    if (start < 0) {
        lines_ << (u'[' + section + u']') << line;
        return;
    }
    // After the last key line of the section, before any trailing blanks.
    int end = start + 1;
    while (end < lines_.size() && !isSectionHeader(lines_[end]))
        ++end;
    int insertAt = end;
    // For example, with the header at 0, a key at 1, a blank at 2 and the next header at 3, end is
    // 3 and insertAt steps back to 2.
    while (insertAt > start + 1 && lines_[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines_.insert(insertAt, line);
}

void IniFile::save() const
{
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw OvError(ErrorNumbers::Generic,
                      QStringLiteral("Cannot write %1: %2").arg(path_, f.errorString()));
    for (const QString& l : lines_)
        f.write((l + QStringLiteral("\r\n")).toUtf8());
    // The target file is replaced only here, so a failure leaves the previous contents intact.
    if (!f.commit())
        throw OvError(ErrorNumbers::Generic,
                      QStringLiteral("Cannot write %1: %2").arg(path_, f.errorString()));
}

} // namespace ovhl7
