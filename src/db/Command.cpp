/*
 * Builds a stored-procedure call from positional parameters and runs it. run() converts a copy of
 * the inputs with inputValue. It sends them either to the server's own procedure or to the
 * registered one inside a transaction. It then copies output values back into the kept list, cut
 * to their size when text. The readers go through at(), which turns a bad position into the
 * not-found error, and then apply the null rules, toInt32 and trimBlanks.
 */
#include "db/Command.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/SqlEngine.h"
#include "db/Transaction.h"

#include <cmath>
#include <limits>

namespace ovhl7 {

namespace {

const QString NotFoundText = QStringLiteral(
    "Item cannot be found in the collection corresponding to the requested name or ordinal.");

// A whole number within 32 bits from a number or a numeric text, as the
// language's conversion would make it (fractions round to the nearest).
bool toInt32(const QVariant& v, qint32& result)
{
    double d = 0;
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True becomes -1 and false 0, the convention of the language whose conversion this
        // follows.
        result = v.toBool() ? -1 : 0;
        return true;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // White space around the text is dropped before parsing, so " 42 " gives 42. An empty text
        // does not parse and is refused.
        const QString s = v.toString().trimmed();
        d = s.toDouble(&ok);
        break;
    }
    default:
        d = v.toDouble(&ok);
        break;
    }
    if (!ok || !std::isfinite(d))
        return false;
    // For example, 2.5 becomes 2 and 3.5 becomes 4. The range check comes after rounding, so
    // 2147483647.4 still fits.
    d = std::nearbyint(d); // banker's rounding, as CLng does
    if (d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        return false;
    result = static_cast<qint32>(d);
    return true;
}

// Only spaces are stripped, not tabs or line ends, from both ends. An all-blank text gives the
// empty text.
QString trimBlanks(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

bool isText(ParamType type)
{
    return type == ParamType::VarChar || type == ParamType::Char;
}

// The value a parameter carries into the procedure.
QVariant inputValue(const Parameter& p)
{
    // Output-only parameters and unset or null values go in as an empty QVariant.
    if (!p.isInput() || !p.value.isValid() || p.value.isNull())
        return {};
    if (isText(p.type)) {
        QString s = p.value.toString();
        if (s.isNull())
            s = QLatin1String(""); // a text is never null once given
        // A size of 0 or less means no limit. Size 3 turns "ABCDE" into "ABC".
        return p.size > 0 ? s.left(p.size) : s;
    }
    qint32 n = 0;
    // Every type other than text is taken as a 32-bit integer.
    if (!toInt32(p.value, n))
        throw OvError(ErrorNumbers::WrongValueType,
                      QStringLiteral("Application uses a value of the wrong type for the current "
                                     "operation."));
    return n;
}

} // namespace

Command::Command(Connection& connection, QString procedureName)
    : connection_(connection), name_(std::move(procedureName))
{
    // Room for the parameters of nearly every procedure: appended one by
    // one, they would otherwise move the list several times. Twelve keep
    // the block under a kilobyte, which the allocator serves from its
    // per-thread cache; larger blocks take its slow path.
    params_.reserve(12);
}

Command& Command::append(const QString& name, ParamType type, ParamDirection direction, int size,
                         const QVariant& value)
{
    // Names are not checked for duplicates; parameters are found only by their position in append
    // order.
    params_.append(Parameter{name, type, direction, size, value});
    return *this;
}

void Command::execute()
{
    run();
}

Recordset Command::open()
{
    return Recordset(run());
}

ResultSet Command::run()
{
    if (!connection_.isOpen())
        throw Errors::connectionClosed();

    // Converted values go into a copy, so the input values kept in params_ stay as given. Only
    // outputs are written back below.
    QVector<Parameter> params = params_;
    for (Parameter& p : params)
        p.value = inputValue(p);

    ResultSet rows;
    if (connection_.backend() == Backend::SqlServer) {
        // The database's own procedure, which keeps its own transactions.
        Connection::Deadline deadline(connection_);
        rows = connection_.engine().callProcedure(name_, params);
    } else {
        rows = runEmbedded(params);
    }

    // params and params_ have the same order and length, so index i matches. A text output is cut
    // to its size, so size 2 turns "OK1" into "OK".
    for (int i = 0; i < params_.size(); ++i) {
        Parameter& p = params_[i];
        if (!p.isOutput())
            continue;
        QVariant v = params[i].value;
        if (isText(p.type) && v.isValid() && !v.isNull() && p.size > 0)
            v = v.toString().left(p.size);
        p.value = v;
    }
    return rows;
}

ResultSet Command::runEmbedded(QVector<Parameter>& params)
{
    const ProcedureRegistry* registry = connection_.procedures();
    const Procedure* procedure = registry ? registry->find(name_) : nullptr;
    if (!procedure)
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Could not find stored procedure '%1'.").arg(name_));

    // The procedure gets the converted list by reference and writes its outputs there.
    ProcedureCall call{connection_, params, {}};
    // The deadline is armed before the transaction begins, so beginning it counts against the
    // command's time.
    Connection::Deadline deadline(connection_);
    Transaction work(connection_);
    try {
        (*procedure)(call);
        work.commit();
    } catch (const OvError&) {
        work.rollback();
        // A failure after the deadline passed is reported as the time-out, whatever the procedure
        // threw.
        if (connection_.deadlineExpired())
            throw Errors::commandTimeout();
        throw;
    }
    // Only the last result set is returned; none gives an empty one.
    return call.resultSets.isEmpty() ? ResultSet{} : call.resultSets.last();
}

const Parameter& Command::at(int position) const
{
    if (position < 0 || position >= params_.size())
        throw OvError(ErrorNumbers::ItemNotFound, NotFoundText);
    return params_[position];
}

QVariant Command::output(int position) const
{
    return at(position).value;
}

QString Command::text(int position) const
{
    const QVariant& v = at(position).value;
    if (!v.isValid() || v.isNull())
        return {};
    return trimBlanks(v.toString());
}

QString Command::nonNullText(int position) const
{
    const QVariant& v = at(position).value;
    if (!v.isValid() || v.isNull())
        throw Errors::invalidUseOfNull();
    return trimBlanks(v.toString());
}

qint32 Command::integer(int position) const
{
    const QVariant& v = at(position).value;
    if (!v.isValid() || v.isNull())
        throw Errors::invalidUseOfNull();
    qint32 n = 0;
    // A number outside 32 bits or a non-numeric text such as "12a" is a type mismatch.
    if (!toInt32(v, n))
        throw Errors::typeMismatch();
    return n;
}

} // namespace ovhl7
