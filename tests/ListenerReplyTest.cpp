/*
 * Runs the listener's byte path without a socket: reads are cut into messages by MessageAssembler,
 * and replyTo answers each one against the context of a ProgramFolder. The tests check framed and
 * unframed acknowledgement bytes and what the import hook receives. They also check that a
 * Terminate outcome gives no acknowledgement. Because replyTo writes into the shared context, a
 * test can read the receive buffer and message text that the last reply left behind.
 */
#include "common/MessageContext.h"
#include "host/MessageAssembler.h"
#include "host/MessageReply.h"
#include "parse/MessageHeader.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

namespace {

// Start block that opens each framed message, both in the streams fed in and in the expected
// acknowledgements.
const QByteArray SB("\x0b");
// End block of two bytes, so a read can end between them, as the first test does on purpose.
const QByteArray EB("\x1c\r");

// The listener's path from received bytes to acknowledgement bytes, with no
// socket: the assembler cuts the reads into messages, replyTo answers each.
struct Exchange
{
    ProgramFolder folder;
    QList<QByteArray> acks;
    QStringList imported;
    // By default the hook records the control ID and text joined by a colon, so each entry shows
    // which header went with which body. Tests may replace the hook or null it.
    ImportHook import = [this](MessageContext&, const MessageHeader& header, const QString& text) {
        imported << header.msh.MessageControlID + u':' + text;
        return ImportOutcome::Acknowledge;
    };

    // After the last read the line goes quiet, which ends an unframed message.
    void feed(bool framed, const QList<QByteArray>& reads)
    {
        // A new assembler is made for each feed, so no partial data carries over from an earlier
        // call.
        MessageAssembler assembler(framed);
        auto drain = [&](bool quiet) {
            // Pulls results until the assembler reports Incomplete. Results of other kinds than
            // Complete are skipped and produce no acknowledgement.
            for (FrameResult r = assembler.next(quiet); r.kind != FrameResult::Kind::Incomplete;
                 r = assembler.next(quiet)) {
                if (r.kind == FrameResult::Kind::Complete)
                    acks << replyTo(folder.ctx, r, import, framed).acknowledgement;
            }
        };
        for (const QByteArray& read : reads) {
            assembler.append(read);
            drain(false);
        }
        // The final drain passes quiet as true, which is the only point where an unframed message
        // still waiting for its end is released.
        drain(true);
    }
};

TEST(ListenerReplyTest, FramedReadsBecomeAcknowledgementBytes)
{
    Exchange x;
    const QByteArray first("MSH|^~\\&|REG|HOSP|X|Y|T1||ADT^A01|1|P|2.3\rEVN|A01\r");
    // The second message uses '#' as field separator and names UTF-8 in MSH-18. Its
    // acknowledgement must keep '#' and place its sending application and facility in the
    // receiving fields.
    const QByteArray second("MSH#^~\\&#Andr\xc3\xa9#H#X#Y#T1##ADT^A02#2#T#2.5######UNICODE UTF-8\r"
                            "EVN#A02\r");
    // The leading noise comes before any start block and must produce no acknowledgement and no
    // import.
    const QByteArray stream = "noise" + SB + first + EB + SB + second + EB;
    // Cut anywhere, even between the two bytes of an end block.
    x.feed(true, {stream.left(20), stream.mid(20, stream.size() - 21), stream.right(1)});

    EXPECT_EQ(x.acks,
              (QList<QByteArray>{
                  SB +
                      "MSH|^~\\&|ORVANES|KAV7070|REG|HOSP|20261212093005||ACK|1|P|2.3|||||\r"
                      "MSA|AA|1|||\r" +
                      EB,
                  SB +
                      "MSH#^~\\&#ORVANES#KAV7070#Andr\xc3\xa9#H#20261212093005##ACK#2#T#2.5#####\r"
                      "MSA#AA#2###\r" +
                      EB}));
    // The first message names no character set and is decoded as Latin-1. The second is decoded as
    // UTF-8 because its header says so.
    EXPECT_EQ(x.imported,
              (QStringList{"1:" + QString::fromLatin1(first), "2:" + QString::fromUtf8(second)}));
    // After both replies the receive buffer holds only the last frame, start and end blocks
    // included, while MessageText holds it without them.
    EXPECT_EQ(x.folder.session.receiveBuffer, QString::fromUtf8(SB + second + EB));
    EXPECT_EQ(x.folder.ctx.MessageText, QString::fromUtf8(second));
}

TEST(ListenerReplyTest, UnframedMessagesAreAnsweredBare)
{
    Exchange x;
    x.import = nullptr; // no import step: the header is read all the same
    // Both unframed messages arrive in a single read.
    x.feed(false,
           {"MSH|^~\\&|A|B|X|Y|T1||ADT^A01|7|P|2.3\rEVN|A01\rMSH|^~\\&|C|D|X|Y|T1||ADT^A01|8|"
            "P|2.3\rEVN|A01\r"});
    // Unframed replies are sent bare, with no start or end block around them.
    EXPECT_EQ(
        x.acks,
        (QList<QByteArray>{
            "MSH|^~\\&|ORVANES|KAV7070|A|B|20261212093005||ACK|7|P|2.3|||||\rMSA|AA|7|||\r",
            "MSH|^~\\&|ORVANES|KAV7070|C|D|20261212093005||ACK|8|P|2.3|||||\rMSA|AA|8|||\r"}));
    // The delimiters are still taken from the header although no import hook ran.
    EXPECT_EQ(x.folder.ctx.delimiters.component, "^");
}

TEST(ListenerReplyTest, TerminateGetsNoAcknowledgementAndTheContextIsCleared)
{
    Exchange x;
    // A result left over from an earlier message. The hook must see it already cleared.
    x.folder.ctx.ResultText = "Error: from the last message";
    QString seenResult = "unset";
    x.import = [&](MessageContext& ctx, const MessageHeader&, const QString&) {
        seenResult = ctx.ResultText;
        return ImportOutcome::Terminate;
    };
    MessageAssembler assembler(true);
    assembler.append(SB + "MSH|^~\\&|A|B|X|Y|T1||ADT^A01|7|P|2.3\r" + EB);
    // Calls replyTo directly on the assembler's first result, bypassing Exchange::feed.
    const MessageReply reply = replyTo(x.folder.ctx, assembler.next(), x.import, true);
    EXPECT_EQ(reply.outcome, ImportOutcome::Terminate);
    // Terminate suppresses the acknowledgement bytes entirely, not just the message
    // acknowledgement segment.
    EXPECT_TRUE(reply.acknowledgement.isEmpty());
    EXPECT_EQ(seenResult, "");
}

} // namespace
