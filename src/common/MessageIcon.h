#pragma once

namespace ovhl7 {

// The icon of a message box shown to the operator.
enum class MessageIcon
{
    None,
    Information,
    Exclamation,
    Question,
    Critical
};

} // namespace ovhl7
