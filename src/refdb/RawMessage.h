#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace ovhl7 {

// A received message as text, for the procedures that get the message
// itself rather than its import rows (routing, vouchers). Fields are
// numbered as HL7 numbers them (MSH-1 is the field separator itself, so
// MSH-9 is the message type); a repeated field reads as its first
// repetition. Lines may end with CR, LF or CR LF.
class RawMessage
{
  public:
    explicit RawMessage(const QString& text);

    QString field(const QString& segment, int field, int component = 1) const;
    // The trigger event: MSH-9.2, else EVN-1; upper case.
    QString event() const;

  private:
    QStringList lines_;
    QChar fieldSep_ = u'|';
    QChar componentSep_ = u'^';
    QChar repetitionSep_ = u'~';
};

} // namespace ovhl7
