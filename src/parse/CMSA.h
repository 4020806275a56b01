#pragma once

#include <QString>

namespace ovhl7 {

// A message acknowledgment segment (MSA), MSA-1 to MSA-5.
struct CMSA
{
    QString AcknowledgementCode;        // MSA-1
    QString MessageControlID;           // MSA-2
    QString TextMessage;                // MSA-3
    QString ExpectedSequenceNo;         // MSA-4
    QString DelayedAcknowledgementType; // MSA-5
};

} // namespace ovhl7
