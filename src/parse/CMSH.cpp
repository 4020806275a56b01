/*
 * Copies the MSH fields from a split segment table into the header struct by position.
 */
#include "parse/CMSH.h"

namespace ovhl7 {

void CMSH::Init_MSH(const QStringList& table)
{
    // An index past the end reads as empty, so a table of 9 slots leaves MessageType and every
    // later field blank.
    auto slot = [&](int n) { return n < table.size() ? table[n] : QString(); };
    Encoding_Characters = slot(2);
    SendingApplication = slot(3);
    SendingFacility = slot(4);
    RecievingApplication = slot(5);
    RecievingFacility = slot(6);
    MessageTime = slot(7);
    Security = slot(8);
    MessageType = slot(9);
    MessageControlID = slot(10);
    ProcessingID = slot(11);
    VersionID = slot(12);
    SequenceNumber = slot(13);
    ContinuationPointer = slot(14);
    AcceptAckType = slot(15);
    AppliAckType = slot(16);
}

} // namespace ovhl7
