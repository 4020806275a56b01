#pragma once

namespace ovhl7 {

struct MessageContext;

// The intensive- and coronary-care values of the message, into AB_SpecialCareUnit.
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
