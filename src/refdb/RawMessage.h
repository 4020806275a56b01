#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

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
    // A line as a place in the text: the text is split once, and a line is
    // split into fields only when its segment is the one asked for.
    struct Line
    {
        qsizetype start = 0;
        qsizetype size = 0;
    };
    QStringView line(const Line& l) const { return QStringView(text_).sliced(l.start, l.size); }

    QString text_;
    QList<Line> lines_;
    QChar fieldSep_ = u'|';
    QChar componentSep_ = u'^';
    QChar repetitionSep_ = u'~';
};

} // namespace ovhl7
