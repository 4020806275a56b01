#pragma once

#include <QString>
#include <QStringList>

namespace ovhl7 {

// A message header (MSH segment), MSH-1 to MSH-17. The received message's
// header is the one of its MessageHeader, filled with Init_MSH when the
// header is read.
// The spellings RecievingApplication, RecievingFacility and AppliAckType are
// the established names of these properties.
struct CMSH
{
    QString Field_Separator;      // MSH-1
    QString Encoding_Characters;  // MSH-2
    QString SendingApplication;   // MSH-3
    QString SendingFacility;      // MSH-4
    QString RecievingApplication; // MSH-5
    QString RecievingFacility;    // MSH-6
    QString MessageTime;          // MSH-7
    QString Security;             // MSH-8
    QString MessageType;          // MSH-9
    QString MessageControlID;     // MSH-10
    QString ProcessingID;         // MSH-11
    QString VersionID;            // MSH-12
    QString SequenceNumber;       // MSH-13
    QString ContinuationPointer;  // MSH-14
    QString AcceptAckType;        // MSH-15
    QString AppliAckType;         // MSH-16
    QString CountryCode;          // MSH-17

    // Fills MSH-2 to MSH-16 from the split table of the MSH line: slot 1
    // holds "MSH", slot n holds field MSH-n. Slots the line did not fill
    // read as empty. Field_Separator and CountryCode are left alone.
    void Init_MSH(const QStringList& table);
};

} // namespace ovhl7
