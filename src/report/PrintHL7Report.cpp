/*
 * Decides whether a voucher is printed for the message's abstract and sends it to each configured
 * printer. printDecision calls the HL7_CheckVoucher procedure through a Command with the message
 * and ctx.AbstractID and reads its one-character output. PrintHL7Report then matches each
 * settings.printers entry against the installed printers by device name and calls StartReport for
 * each match with copies from copiesFromText. All of it runs inside trapped, whose fallback result
 * is an empty string.
 */
#include "report/PrintHL7Report.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "report/DefaultReport.h"
#include "report/StartReport.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ovhl7 {

namespace {

QString printDecision(MessageContext& ctx, const QString& message)
{
    Command c(*ctx.connection, QStringLiteral("HL7_CheckVoucher"));
    // The message is cut to 700 characters, the declared size of @Msg.
    c.append(QStringLiteral("@Msg"), ParamType::VarChar, ParamDirection::Input, 700,
             message.left(700));
    c.append(QStringLiteral("@AbstractID"), ParamType::Integer, ParamDirection::Input, 4,
             ctx.AbstractID);
    c.append(QStringLiteral("@Print"), ParamType::Char, ParamDirection::Output, 1);
    c.execute();
    // Index 2 is @Print, the third parameter appended.
    return c.text(2);
}

} // namespace

qint16 copiesFromText(const QString& copies)
{
    bool ok = false;
    // Leading and trailing spaces are dropped; empty text, words, "inf" and "nan" all throw a type
    // mismatch.
    const double value = copies.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw Errors::typeMismatch();
    // With the default rounding mode this rounds halves to even: "2.5" gives 2, "3.5" gives 4.
    const double rounded = std::nearbyint(value);
    // Checked before the cast so it cannot wrap: "40000" throws an overflow.
    if (rounded < std::numeric_limits<qint16>::min() ||
        rounded > std::numeric_limits<qint16>::max())
        throw Errors::overflow();
    return static_cast<qint16>(rounded);
}

QString PrintHL7Report(MessageContext& ctx, const QString& message)
{
    return trapped(ctx, QStringLiteral("PrintHL7Report"), QString(), [&] {
        // Only the exact answer "Y" prints; "N" or any other text returns no warning at all.
        if (printDecision(ctx, message) != QLatin1String("Y"))
            return QString();
        const Settings& settings = ctx.session.settings;
        if (!settings.printersConfigured)
            return QStringLiteral("Warning: No printers setup.");

        const QVector<InstalledPrinter> installed = ctx.session.printers
                                                        ? ctx.session.printers->installedPrinters()
                                                        : QVector<InstalledPrinter>();
        const QString report = QDir(ctx.session.home()).filePath(reportFileName());
        QString warnings;
        // A missing printer adds a warning line and the loop goes on; a copies text that throws
        // leaves the loop through trapped, so the remaining entries are not tried.
        for (const PrinterEntry& entry : settings.printers) {
            const auto found =
                std::find_if(installed.cbegin(), installed.cend(), [&](const InstalledPrinter& p) {
                    return p.deviceName == entry.deviceName;
                });
            if (found != installed.cend()) {
                StartReport(ctx, report, ctx.AbstractID, *found, copiesFromText(entry.copies));
            } else {
                if (!warnings.isEmpty())
                    warnings += QStringLiteral("\r\n");
                warnings += QStringLiteral("Warning: Printer ") + entry.deviceName +
                            QStringLiteral(" not found.");
            }
        }
        return warnings;
    });
}

} // namespace ovhl7
