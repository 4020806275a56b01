/*
 * Turns a handler's refusal code into its logged result text. textOf picks a fixed pattern, and
 * GetResultText fills the pattern's {name} placeholders with the current message keys in a single
 * left-to-right scan. Only {G} reaches outside the context, through the caller's lookup, and among
 * these patterns only -1001 contains it. Key values are inserted as they are, without trimming or
 * escaping.
 */
#include "common/GetResultText.h"

#include "common/MessageContext.h"

namespace ovhl7 {

namespace {

// The texts by code. {C} chart number, {AD}/{AT} admit date/time, {DD}/{DT}
// discharge date/time, {I} institution as received, {G} institution on the
// abstract. The wording (typos and blanks included) is what sites search
// their logs for: keep it as it is.
const char* textOf(int code)
{
    // -8 and every code not listed, including zero and positive values, share the default branch.
    switch (code) {
    case -1:
        return "Error: ChartNumber({C}), AdmitDate({AD}), AdmitTime({AT}) and Institution({I}) "
               "not found.";
    case -2:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and AdmitTime({AT}) already discharged.";
    case -3:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and AdmitTime({AT}) already admitted.";
    case -4:
        return "Error: ChartNumber({C}) not found in institution({I}).";
    case -5:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and AdmitTime({AT}) and Institution({I}) "
               "IsCompleted flag is not N.";
    case -6:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and AdmitTime({AT}) is greater than last "
               "discharge date, it's not suitable for A08 event.";
    case -7:
        return "Error: ChartNumber({C}) already has the same DischargeDate({DD}) and "
               "DischargeTime({DT}).";
    case -9:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and AdmitTime({AT}) has different "
               "Institutin Number. Can't update record.";
    case -10:
        return "Error: System Errors.";
    case -11:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and Institution({I}) already admitted.";
    case -12:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and Institution({I}) already "
               "discharged.";
    case -13:
        return "Error: ChartNumber({C}), AdmitDate({AD}), and Institution({I}) not found.";
    case -14:
        return "Error: ChartNumber({C}), AdmitDate({AD}), Institution({I}) and AssessmentType(2) "
               "not found.";
    case -15:
        return "Error: Abstract saved by a user or the Completed flag has been set. "
               "ChartNumber({C}), AdmitDate({AD}), Institution({I}) and AssessmentType(2).";
    case -16:
        return "Error: ChartNumber({C}), AdmitDate({AD}), Institution({I}) and AssessmentType(1) "
               "not found.";
    case -17:
        return "Error: Abstract saved by a user or the Completed flag has been set. "
               "ChartNumber({C}), AdmitDate({AD}), Institution({I}) and AssessmentType(1).";
    case -18:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and Institution({I}) was not admitted.";
    case -19:
        return "Warning: ChartNumber({C}), AdmitDate({AD}), AdmitTime({AT}) and Institution({I}) "
               "not found. Updated CPI.";
    case -100:
        return "Error: ChartNumber({C}), AdmitDate({AD}), AdmitTime({AT}) and institution({I}) ";
    case -1000:
        return "Error: Abstract saved by a user or the Completed flag has been set. "
               "ChartNumber({C}), AdmitDate({AD}), AdmitTime({AT}).";
    case -1001:
        return "Error: Wrong Institution. Institution({G}) from database, institution({I}) from "
               "source.\r\n       ChartNumber({C}), AdmitDate({AD}), AdmitTime({AT}).";
    case -1002:
        return "Error: The Completed flag has been set. ChartNumber({C}), AdmitDate({AD}), "
               "AdmitTime({AT}).";
    case -8:
    default:
        return "Error: ChartNumber({C}), AdmitDate({AD}) and AdmitTime({AT}) hasn't discharged.";
    }
}

} // namespace

QString GetResultText(MessageContext& ctx, int code,
                      const AbstractInstitutionLookup& abstractInstitution)
{
    // fromLatin1 suffices because every pattern, the "\r\n" of -1001 included, is plain ASCII.
    const QString pattern = QString::fromLatin1(textOf(code));
    const MessageKeys& k = ctx.keys;
    // Maps a placeholder name to its value. A name it does not know gives an empty string, so that
    // placeholder disappears from the text.
    auto value = [&](QStringView name) -> QString {
        if (name == u"C")
            return k.ChartNumber;
        if (name == u"AD")
            return k.AdmitDate;
        if (name == u"AT")
            return k.AdmitTime;
        if (name == u"DD")
            return k.DischargeDate;
        if (name == u"DT")
            return k.DischargeTime;
        if (name == u"I")
            return k.Institution;
        // Runs once for each {G} in the pattern. An empty lookup gives empty text instead of
        // calling an empty std::function.
        if (name == u"G")
            return abstractInstitution ? abstractInstitution(ctx) : QString();
        return {};
    };

    // One pass over the pattern, so that a key holding "{...}" stays as it is.
    QString text;
    // 64 is headroom for the inserted keys; longer values only cause a reallocation.
    text.reserve(pattern.size() + 64);
    qsizetype i = 0;
    // Each turn copies the literal text up to the next '{', then the placeholder's value. For
    // example, "ChartNumber({C})" with chart 123 appends "ChartNumber(", then "123", and the final
    // ")" is copied by the branch with no brace.
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', i);
        // No brace is left, so the remainder is copied and the scan ends.
        if (open < 0) {
            text += QStringView(pattern).sliced(i);
            break;
        }
        // Searching from the opening brace makes close the first '}' after it; each pattern here
        // pairs its braces.
        const qsizetype close = pattern.indexOf(u'}', open);
        text += QStringView(pattern).sliced(i, open - i);
        // The name lies strictly between the braces: for "{AD}" open+1 to close-1 gives "AD".
        text += value(QStringView(pattern).sliced(open + 1, close - open - 1));
        // The scan resumes in the pattern just past '}', never inside the inserted value, which is
        // how a key holding "{...}" is kept literally.
        i = close + 1;
    }
    return text;
}

} // namespace ovhl7
