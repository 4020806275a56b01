#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Asks the database ("HL7_CheckVoucher") whether the abstract the message
// touched gets a voucher and, when it does, prints HL7Report.rpt for it on
// every configured printer that is installed, with that printer's copies.
// Returns the warnings ("Warning: No printers setup.", "Warning: Printer X
// not found.", separated by CR LF); empty when there is nothing to report,
// and after a failure, which is a critical error of "PrintHL7Report".
QString PrintHL7Report(MessageContext& ctx, const QString& message);

// A printer's copies as the settings hold them, as a 16-bit integer: the
// text is rounded to the nearest whole number (halves to even). Throws
// "Type mismatch" for a text that is no number, "Overflow" out of range.
qint16 copiesFromText(const QString& copies);

} // namespace ovhl7
