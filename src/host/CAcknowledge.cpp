#include "host/CAcknowledge.h"

#include "host/MllpFramer.h"
#include "parse/MessageHeader.h"

namespace ovhl7 {

CAcknowledge::CAcknowledge(const CMSH& received, const Delimiters& d) : fieldSeparator_(d.field)
{
    msh_.Encoding_Characters = d.component + d.repetition + d.escape + d.subComponent;
    msh_.SendingApplication = QStringLiteral("ORVANES");
    msh_.SendingFacility = QStringLiteral("KAV7070");
    // The sender's application and facility are echoed back as receivers.
    msh_.RecievingApplication = received.SendingApplication;
    msh_.RecievingFacility = received.SendingFacility;
    msh_.MessageControlID = received.MessageControlID;
    msh_.ProcessingID = received.ProcessingID;
    msh_.VersionID = received.VersionID;
    msa_.MessageControlID = received.MessageControlID;
}

QString CAcknowledge::CreateAck() const
{
    const QString& fs = fieldSeparator_;
    const QChar cr(13);
    QString s;
    s.reserve(256); // an acknowledgement is some 120 characters
    s += QLatin1String("MSH");
    for (const QString* v :
         {&msh_.Encoding_Characters, &msh_.SendingApplication, &msh_.SendingFacility,
          &msh_.RecievingApplication, &msh_.RecievingFacility, &msh_.MessageTime, &msh_.Security,
          &msh_.MessageType, &msh_.MessageControlID, &msh_.ProcessingID, &msh_.VersionID,
          &msh_.SequenceNumber, &msh_.ContinuationPointer, &msh_.AcceptAckType, &msh_.AppliAckType,
          &msh_.CountryCode}) {
        s += fs;
        s += *v;
    }
    s += cr;
    s += QLatin1String("MSA");
    for (const QString* v : {&msa_.AcknowledgementCode, &msa_.MessageControlID, &msa_.TextMessage,
                             &msa_.ExpectedSequenceNo, &msa_.DelayedAcknowledgementType}) {
        s += fs;
        s += *v;
    }
    s += cr;
    return s;
}

namespace {

// A separator the acknowledgement cannot carry: none, a line end, a byte of
// the framing, or a character that its character set writes as more than
// one byte (the sender would split the acknowledgement at the first one).
bool unusable(const QString& c, MessageCodec::Charset charset)
{
    if (c.size() != 1 || c == u'\r' || c == u'\n' || c == QChar(0x0B) || c == QChar(0x1C))
        return true;
    const char16_t max = charset == MessageCodec::Charset::Utf8 ? 0x7F : 0xFF;
    return c.front().unicode() > max;
}

} // namespace

Delimiters acknowledgementDelimiters(const Delimiters& received, MessageCodec::Charset charset)
{
    Delimiters d = received;
    // A letter or digit would split the acknowledgement's own texts (its
    // time, "ORVANES", "ACK").
    if (unusable(d.field, charset) || d.field.front().isLetterOrNumber())
        d.field = QStringLiteral("|");
    const QString* encoding[] = {&d.component, &d.repetition, &d.escape, &d.subComponent};
    bool fallBack = false;
    for (const QString* c : encoding)
        fallBack = fallBack || unusable(*c, charset) || *c == d.field;
    if (fallBack) {
        d.component = QStringLiteral("^");
        d.repetition = QStringLiteral("~");
        d.escape = QStringLiteral("\\");
        d.subComponent = QStringLiteral("&");
        if (QStringLiteral("^~\\&").contains(d.field))
            d.field = QStringLiteral("|");
    }
    return d;
}

QByteArray acceptAcknowledgement(const MessageHeader& header, const QString& messageTime,
                                 bool framed)
{
    CAcknowledge ack(echoedHeaderFields(header),
                     acknowledgementDelimiters(header.delimiters, header.charset));
    ack.Ack_MSA().AcknowledgementCode = QStringLiteral("AA");
    ack.Ack_MSA().TextMessage.clear();
    ack.Ack_MSH().MessageType = QStringLiteral("ACK");
    ack.Ack_MSH().MessageTime = messageTime;
    const QByteArray bytes = MessageCodec(header.charset).encode(ack.CreateAck());
    return framed ? mllpFrame(bytes) : bytes;
}

} // namespace ovhl7
