#pragma once

#include <QString>
#include <QStringList>

namespace ovhl7 {

// A reader and writer of Windows profile files (section, key=value lines),
// with the rules of the profile-string functions that existing sites rely
// on: section and key names ignore case, blanks around keys and values are
// dropped, a write replaces the key's line in place or adds it to the end of
// its section, and every other line of the file is kept as it was.
class IniFile
{
  public:
    explicit IniFile(QString path);

    // True when the key exists in the section (even with an empty value).
    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes the lines back. Throws OvError when the file cannot be written.
    void save() const;

  private:
    int findSection(const QString& section) const; // line index of the header, -1 if none
    int findKey(const QString& section, const QString& key) const;

    QString path_;
    QStringList lines_;
};

} // namespace ovhl7
