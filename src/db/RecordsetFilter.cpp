/*
 * Parses a recordset filter text into a list of conditions, each a column, an operator and a
 * value, all of which must hold for a row to match. The Reader walks the text with one index; each
 * of its methods skips blanks, then consumes one token or throws the BadArguments error. parse
 * calls name, op, value and, between conditions, conjunction in that order. matches tests each
 * cell as null, as a number or as text with case ignored, and stops at the first condition that
 * fails.
 */
#include "db/RecordsetFilter.h"

#include "db/OvError.h"

namespace ovhl7 {

namespace {

OvError badFilter()
{
    return OvError(ErrorNumbers::BadArguments,
                   QStringLiteral("Arguments are of the wrong type, are out of acceptable range, "
                                  "or are in conflict with one another."));
}

// Any Unicode letter or digit counts, so a bare name stops at a blank, an operator or other
// punctuation; any other name needs brackets.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

class Reader
{
  public:
    explicit Reader(const QString& s) : s_(s) {}

    void skipBlanks()
    {
        while (i_ < s_.size() && s_.at(i_).isSpace())
            ++i_;
    }
    bool atEnd()
    {
        skipBlanks();
        return i_ >= s_.size();
    }

    QString name()
    {
        skipBlanks();
        // A bracketed name runs to the first ] and is taken as it stands, blanks included, so it
        // cannot itself contain ].
        if (i_ < s_.size() && s_.at(i_) == QLatin1Char('[')) {
            const qsizetype close = s_.indexOf(QLatin1Char(']'), i_ + 1);
            if (close < 0)
                throw badFilter();
            const QString n = s_.mid(i_ + 1, close - i_ - 1);
            i_ = close + 1;
            return n;
        }
        const qsizetype start = i_;
        while (i_ < s_.size() && isNameChar(s_.at(i_)))
            ++i_;
        if (i_ == start)
            throw badFilter();
        return s_.mid(start, i_ - start);
    }

    QString op()
    {
        skipBlanks();
        // The two-character operators are tried first, so <= is not read as < followed by =.
        for (const char* candidate : {"<>", "<=", ">=", "=", "<", ">"}) {
            const QLatin1String c(candidate);
            if (QStringView(s_).mid(i_).startsWith(c)) {
                i_ += c.size();
                return c;
            }
        }
        throw badFilter();
    }

    // A quoted text (quotes doubled inside) or a bare word up to a blank.
    QString value(bool& quoted)
    {
        skipBlanks();
        quoted = i_ < s_.size() && s_.at(i_) == QLatin1Char('\'');
        if (!quoted) {
            const qsizetype start = i_;
            // An unquoted value runs to the next blank, so col=5and reads the value 5and, which
            // then fails as a number.
            while (i_ < s_.size() && !s_.at(i_).isSpace())
                ++i_;
            if (i_ == start)
                throw badFilter();
            return s_.mid(start, i_ - start);
        }
        QString text;
        ++i_;
        for (;;) {
            if (i_ >= s_.size())
                throw badFilter(); // unterminated
            const QChar c = s_.at(i_++);
            if (c != QLatin1Char('\'')) {
                text += c;
                continue;
            }
            // A doubled quote stands for one quote: 'it''s' reads as it's.
            if (i_ < s_.size() && s_.at(i_) == QLatin1Char('\'')) {
                text += c;
                ++i_;
                continue;
            }
            return text;
        }
    }

    // The keyword "and" followed by a blank.
    void conjunction()
    {
        skipBlanks();
        // and must be followed by a blank with more text after it, so a trailing and throws
        // instead of ending the list.
        if (QStringView(s_).mid(i_, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) != 0 ||
            i_ + 3 >= s_.size() || !s_.at(i_ + 3).isSpace())
            throw badFilter();
        i_ += 3;
    }

  private:
    const QString& s_;
    qsizetype i_ = 0;
};

} // namespace

RecordsetFilter RecordsetFilter::parse(const QString& expression, const QStringList& columns)
{
    RecordsetFilter filter;
    Reader r(expression);
    if (r.atEnd())
        return filter;
    for (;;) {
        Condition c;
        const QString column = r.name();
        c.column = -1;
        // There is no break: among columns that differ only in case, the last one wins, as in the
        // recordset's own lookup.
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
                c.column = i;
        if (c.column < 0)
            throw badFilter();
        const QString op = r.op();
        c.op = op == QLatin1String("=")    ? Op::Eq
               : op == QLatin1String("<>") ? Op::Ne
               : op == QLatin1String("<")  ? Op::Lt
               : op == QLatin1String(">")  ? Op::Gt
               : op == QLatin1String("<=") ? Op::Le
                                           : Op::Ge;
        bool quoted = false;
        const QString value = r.value(quoted);
        if (quoted) {
            c.kind = Kind::Text;
            c.text = value;
        } else if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
            // null takes only = and <>; any other operator throws.
            if (c.op != Op::Eq && c.op != Op::Ne)
                throw badFilter();
            c.kind = Kind::Null;
        } else {
            bool ok = false;
            // Any other bare word must parse as a number, e.g. 3.5; a word like abc throws.
            c.number = value.toDouble(&ok);
            if (!ok)
                throw badFilter();
            c.kind = Kind::Number;
        }
        filter.conditions_.append(c);
        if (r.atEnd())
            return filter;
        r.conjunction();
    }
}

bool RecordsetFilter::holds(Op op, int comparison)
{
    switch (op) {
    case Op::Eq:
        return comparison == 0;
    case Op::Ne:
        return comparison != 0;
    case Op::Lt:
        return comparison < 0;
    case Op::Gt:
        return comparison > 0;
    case Op::Le:
        return comparison <= 0;
    case Op::Ge:
        return comparison >= 0;
    }
    return false;
}

bool RecordsetFilter::matches(const QVector<QVariant>& row) const
{
    for (const Condition& c : conditions_) {
        const QVariant& cell = row.value(c.column);
        // An invalid variant and a null one are both treated as null.
        const bool isNull = !cell.isValid() || cell.isNull();
        if (c.kind == Kind::Null) {
            if (isNull != (c.op == Op::Eq))
                return false;
            continue;
        }
        // A null cell fails every text or number condition whatever the operator, so col<>5 does
        // not match a null.
        if (isNull)
            return false;
        int comparison = 0;
        if (c.kind == Kind::Number) {
            bool ok = false;
            // The cell is read as text and then parsed, so a text cell holding 10 compares as the
            // number 10; a cell that does not parse fails the condition without an error.
            const double v = cell.toString().trimmed().toDouble(&ok);
            if (!ok)
                return false;
            comparison = v < c.number ? -1 : (v > c.number ? 1 : 0);
        } else {
            // Text is compared with case ignored, so a cell holding abc matches = 'ABC'; < and >
            // follow QString's case-insensitive order.
            comparison = cell.toString().compare(c.text, Qt::CaseInsensitive);
        }
        if (!holds(c.op, comparison))
            return false;
    }
    return true;
}

} // namespace ovhl7
