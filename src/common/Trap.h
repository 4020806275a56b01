#pragma once

#include "common/CriticalError.h"
#include "common/MessageContext.h"
#include "db/OvError.h"

#include <exception>
#include <utility>

namespace ovhl7 {

// The boundary of a named procedure: runs body and, when it fails, reports
// the failure under the procedure's own name and gives back the neutral
// result. Nothing escapes: callers learn of the failure from CriticalText.
template <typename R, typename F>
R trapped(MessageContext& ctx, const QString& name, R neutral, F&& body)
{
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        ReportCriticalError(ctx, name, Errors::from(e));
    }
    return neutral;
}

template <typename F> void trapped(MessageContext& ctx, const QString& name, F&& body)
{
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        ReportCriticalError(ctx, name, Errors::from(e));
    }
}

} // namespace ovhl7
