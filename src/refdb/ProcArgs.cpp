/*
 * Checks a procedure call's positional parameters against a declared list once, in the
 * constructor, and then reads inputs and writes outputs by position. The constructor throws
 * OvError, in the database's own wording, when the count differs from the declaration or when
 * output is requested of an input parameter. After that, every position below the declared count
 * is valid in both the call's parameters and declared_. Reads cut text to the declared size and
 * convert integers. Writes change only the parameters that the caller marked as output.
 */
#include "refdb/ProcArgs.h"

#include "db/OvError.h"
#include "db/Sql.h"

namespace ovhl7 {

namespace {
[[noreturn]] void raise(const QString& procedure, const QString& text)
{
    throw OvError(ErrorNumbers::CommandFailed, text, procedure);
}
} // namespace

ProcArgs::ProcArgs(ProcedureCall& call, QString procedure,
                   std::initializer_list<ProcParam> declared)
    : call_(call), procedure_(std::move(procedure)), declared_(declared)
{
    const auto& given = call_.params;
    // Too many is tested before too few, so only one message is given. With too few, the first
    // missing declared parameter is named: with 2 given of 4 declared, the message names
    // declared_[2].
    if (given.size() > declared_.size())
        raise(procedure_,
              QStringLiteral("Procedure or function %1 has too many arguments specified.")
                  .arg(procedure_));
    if (given.size() < declared_.size())
        raise(procedure_,
              QStringLiteral("Procedure or function '%1' expects parameter '%2', which was not "
                             "supplied.")
                  .arg(procedure_, declared_[given.size()].name));
    // The counts are equal by now, so given[i] and declared_[i] are both in range.
    for (int i = 0; i < declared_.size(); ++i) {
        if (given[i].isOutput() && declared_[i].direction == ParamDirection::Input)
            raise(procedure_, QStringLiteral("The formal parameter \"%1\" was not declared as an "
                                             "OUTPUT parameter, but the actual parameter passed in "
                                             "requested output.")
                                  .arg(declared_[i].name));
    }
}

QString ProcArgs::text(int pos) const
{
    const QVariant& v = call_.params[pos].value;
    if (v.isNull())
        return {};
    QString s = v.toString();
    const ProcParam& p = declared_[pos];
    // A declared size of 0 means no limit. With a size of 4, "ABCDEF" reads as "ABCD".
    if (p.size > 0 && s.size() > p.size)
        s.truncate(p.size);
    return s;
}

std::optional<qint32> ProcArgs::integer(int pos) const
{
    const QVariant& v = call_.params[pos].value;
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    qint32 n = 0;
    // Text is trimmed first, so "  " reads as 0 while "12a" fails toInt and raises the conversion
    // error. Other types go through QVariant::toInt.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return 0;
        n = s.toInt(&ok);
    } else {
        n = v.toInt(&ok);
    }
    if (!ok)
        raise(procedure_, QStringLiteral("Error converting data type varchar to int."));
    return n;
}

void ProcArgs::setText(int pos, const QString& value)
{
    // A parameter the caller passed as input keeps its value untouched.
    if (!call_.params[pos].isOutput())
        return;
    const ProcParam& p = declared_[pos];
    // An empty text, never a null one: callers convert outputs to text.
    QString v = value.isNull() ? QStringLiteral("") : value;
    if (p.size > 0 && v.size() > p.size)
        v.truncate(p.size);
    call_.params[pos].value = v;
}

void ProcArgs::setInteger(int pos, qint32 value)
{
    // As in setText, only a parameter marked as output is written.
    if (call_.params[pos].isOutput())
        call_.params[pos].value = value;
}

} // namespace ovhl7
