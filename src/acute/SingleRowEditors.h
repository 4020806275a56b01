#pragma once

namespace ovhl7 {

struct MessageContext;

// The mapping editors of the tables that hold one row per abstract. Each
// writes the current message's mapping rows into the current abstract's row
// (created when missing) and saves it; guarded; a failure, the final save
// included, is reported under the editor's own name.
void Edit_Ancillary(MessageContext& ctx);
void Edit_BasicOptions(MessageContext& ctx);
void Edit_Blood(MessageContext& ctx); // a new row has TransfusionIndicator 2
void Edit_UDAbstracting(MessageContext& ctx);
void Edit_CancerStaging(MessageContext& ctx);
void Edit_DeathInformation(MessageContext& ctx);
void Edit_MentalHealth(MessageContext& ctx);
void Edit_ReproductiveCare(MessageContext& ctx);
void Edit_Therapeutic(MessageContext& ctx);
void Edit_UserDefined(MessageContext& ctx);

// Appends each mapped note line (and a line break) to the abstract's notes,
// whatever the save history; the explicit null clears them.
void Edit_Notes(MessageContext& ctx);

} // namespace ovhl7
