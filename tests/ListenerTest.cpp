/*
 * Tests a live Listener on a loopback port against TestSender clients, pumping the event loop
 * until sockets connect and acknowledgements come back. The fixture collects the session's panel-1
 * statuses, screen log lines with their colours, and terminate requests into lists, and it reads
 * the daily and error log files from the test folder. The cases cover framed and unframed delivery
 * and messages split over reads. They also cover one sender served at a time while others wait,
 * stalled, interrupted, noisy and over-long frames, import steps that terminate or throw, socket
 * errors, start-up failures, the window caption and character-set decoding.
 */
#include "host/Listener.h"

#include "common/MessageContext.h"
#include "db/OvError.h"
#include "parse/MessageHeader.h"
#include "support/CaseNames.h"
#include "support/EventPump.h"
#include "support/ProgramFolder.h"
#include "support/TestSender.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;
using ovhl7::test::pumpFor;
using ovhl7::test::pumpUntil;
using ovhl7::test::TestSender;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

const QByteArray SB("\x0b");
const QByteArray EB("\x1c\r");

QByteArray message(const char* controlId)
{
    // A three-segment message in which only the control ID, MSH-10, varies between calls.
    return QByteArray("MSH|^~\\&|REG|HOSP|X|Y|T1||ADT^A01|") + controlId +
           "|P|2.3\rEVN|A01\rPID|1||42\r";
}

QByteArray ackFor(const char* controlId)
{
    // The expected bare acknowledgement of message(): the listener's own names as sender, REG and
    // HOSP as receiver, and the clock's timestamp. The control ID is echoed in both MSH-10 and
    // MSA-2.
    return QByteArray("MSH|^~\\&|ORVANES|KAV7070|REG|HOSP|20261212093005||ACK|") + controlId +
           "|P|2.3|||||\rMSA|AA|" + controlId + "|||\r";
}

class ListenerTest : public ::testing::Test
{
  protected:
    void start(const char* quote = "Y")
    {
        // Port 0 lets the system pick a free port, which tests read back through localPort().
        folder.session.settings.Port = QStringLiteral("0");
        // Quote "Y" is used for framed traffic and "N" for unframed, as the framing test chooses.
        folder.session.settings.Quote = QString::fromLatin1(quote);
        flags.ListenAllowed = true;
        // The listener is built only here, after the settings and flags are in place, which is why
        // it is held by pointer.
        listener = std::make_unique<Listener>(folder.ctx, flags);
        QObject::connect(&folder.session, &Session::statusChanged,
                         [this](int panel, const QString& text) {
                             // Only panel 1 statuses are kept. Statuses for other panels are
                             // ignored.
                             if (panel == 1)
                                 statuses << text;
                         });
        QObject::connect(&folder.session, &Session::logAppended,
                         [this](const QString& text, LogColour colour) {
                             screen.append({text, colour});
                         });
        QObject::connect(listener.get(), &Listener::terminateRequested, [this] { ++terminations; });
        // ActivateWinSock must leave the listener Listening before any sender connects.
        listener->ActivateWinSock();
        ASSERT_EQ(listener->state(), Listener::Listening);
    }

    void countImports()
    {
        // Replaces the import step with one that records each message's text and always
        // acknowledges.
        listener->setImport([this](MessageContext&, const MessageHeader&, const QString& text) {
            imported << text;
            return ImportOutcome::Acknowledge;
        });
    }

    bool connect(TestSender& sender)
    {
        // Succeeds only once the listener itself reports Connected, not merely when the client
        // socket is up. A sender that is left waiting would therefore fail here.
        return sender.connectTo(listener->localPort()) &&
               pumpUntil([&] { return listener->state() == Listener::Connected; });
    }

    QString dailyLog() const { return folder.read("LogData/OVHL7_20261212.LOG"); }

    // Matches on both substring and colour, so a test can look for part of a longer screen line.
    bool onScreen(const QString& text, LogColour colour) const
    {
        for (const auto& [t, c] : screen) {
            if (t.contains(text) && c == colour)
                return true;
        }
        return false;
    }

    ProgramFolder folder;
    HostFlags flags;
    // Stays null until start(). Tests that check start-up failures build their own Listener
    // instead.
    std::unique_ptr<Listener> listener;
    QStringList statuses;
    QList<QPair<QString, LogColour>> screen;
    QStringList imported;
    int terminations = 0;
};

// Framed and unframed, every message of one write is processed and answered
// in order, echoing its own header.
class ListenerFramingTest : public ListenerTest, public ::testing::WithParamInterface<bool>
{
};

// Both messages go out in one write. Two acknowledgements must come back in order, each echoing
// its own control ID, and in framed mode each one is wrapped in its own blocks.
TEST_P(ListenerFramingTest, AcknowledgesEveryMessageOfAReadInOrder)
{
    const bool framed = GetParam();
    // No import step: the header is read for the acknowledgement alone.
    start(framed ? "Y" : "N");
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    const QByteArray data =
        framed ? SB + message("1") + EB + SB + message("2") + EB : message("1") + message("2");
    sender.send(data);
    ASSERT_TRUE(sender.waitForAcks(2));
    EXPECT_EQ(sender.acks(), (QList<QByteArray>{ackFor("1"), ackFor("2")}));
    if (framed)
        EXPECT_EQ(sender.received, SB + ackFor("1") + EB + SB + ackFor("2") + EB);
    else
        EXPECT_EQ(sender.received, ackFor("1") + ackFor("2"));

    // "Waiting for data..." is the last status once both messages are done. Every status before it
    // must also have been shown.
    ASSERT_TRUE(pumpUntil([&] { return statuses.last() == "Waiting for data..."; }));
    EXPECT_TRUE(statuses.contains("Connecting..."));
    EXPECT_TRUE(statuses.contains("Connected..."));
    EXPECT_TRUE(statuses.contains("Data Arrival..."));
    EXPECT_TRUE(statuses.contains("Processing Data..."));
    EXPECT_TRUE(
        onScreen("\r\n2026/12/12 09:30:05  TCP Connection: Data Arrival\r\n", LogColour::Blue));
    // The raw bytes of the read are echoed on screen in black between line ends.
    EXPECT_TRUE(onScreen(QString::fromLatin1("\r\n" + data + "\r\n"), LogColour::Black));
    EXPECT_TRUE(dailyLog().contains("\r\nConnected on 2026/12/12 09:30:05\r\n\r\n"));
    // The busy flag must be cleared again once processing ends.
    EXPECT_FALSE(flags.ImportBusy);
}

INSTANTIATE_TEST_SUITE_P(Modes, ListenerFramingTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Framed" : "Unframed"; });

// A frame whose first line is no header is still answered: the header
// fields are those split from that line, the delimiters but the field
// separator those of the last message.
TEST_F(ListenerTest, MessageWithoutHeaderIsAcknowledgedWithTheLastDelimiters)
{
    start("Y");
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // The second frame begins with a PID line and uses '#' as its field separator.
    sender.send(SB + message("21") + EB + SB + "PID#1##42\r" + EB);
    ASSERT_TRUE(sender.waitForAcks(2));
    // Splitting "PID#1##42" on '#' gives an empty third piece and "42" as the fourth, which fill
    // the places of MSH-3 and MSH-4. The acknowledgement's receiving application is therefore
    // empty and its receiving facility is 42, while control ID and version come out empty. The
    // other delimiters carry over from message 21.
    EXPECT_EQ(sender.acks(),
              (QList<QByteArray>{ackFor("21"), "MSH#^~\\&#ORVANES#KAV7070##42#20261212093005##ACK##"
                                               "######\rMSA#AA####\r"}));
}

TEST_F(ListenerTest, ImportStepGetsAClearedContextAndTheMessage)
{
    start("Y");
    QString seenResult = "unset", seenText, seenBuffer, seenArrival;
    // A result from before the message, which must be cleared before the import step runs.
    folder.ctx.ResultText = "Error: from the last message";
    QString seenControlId;
    listener->setImport([&](MessageContext& ctx, const MessageHeader& header, const QString& text) {
        seenResult = ctx.ResultText;
        seenControlId = header.msh.MessageControlID;
        seenText = text;
        seenBuffer = ctx.session.receiveBuffer;
        seenArrival = ctx.ArrivalTime;
        EXPECT_EQ(ctx.MessageText, text);
        // The busy flag is set for the whole of the import call.
        EXPECT_TRUE(flags.ImportBusy);
        return ImportOutcome::Acknowledge;
    });
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    sender.send(SB + message("7") + EB);
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_EQ(seenResult, "");
    EXPECT_EQ(seenText, QString::fromLatin1(message("7")));
    // The receive buffer keeps the frame's blocks, while the text passed to the hook and
    // MessageText do not.
    EXPECT_EQ(seenBuffer, QString::fromLatin1(SB + message("7") + EB));
    EXPECT_EQ(seenArrival, "2026/12/12 09:30:05");
    EXPECT_EQ(seenControlId, "7");
}

// The status follows every read; the log and the screen say once per
// message that it is waiting, however many reads it takes.
TEST_F(ListenerTest, MessageInThreeReadsIsProcessedOnceWithOneWaitingLine)
{
    start("Y");
    countImports();
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    const QByteArray m = message("3");
    const QString waiting = "Incomplete message...Waiting for more data.";
    // Each part is read before the next one goes out.
    const QByteArray parts[] = {SB + m.left(10), m.mid(10, 10), m.mid(20) + "\x1c"};
    for (int i = 0; i < 3; ++i) {
        sender.send(parts[i]);
        // Waits until the waiting status has been shown once per part before sending the next one,
        // which makes each part a separate read.
        ASSERT_TRUE(pumpUntil([&] { return statuses.count(waiting) == i + 1; }));
    }
    // The end block's second byte in a read of its own.
    sender.send("\r");
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_EQ(imported, QStringList{QString::fromLatin1(m)});
    // The status appeared three times, once per read, but the daily log holds the waiting line
    // only once.
    EXPECT_EQ(dailyLog().count("\r\nIncomplete message...Waiting for more data.\r\n\r\n"), 1);
    int shown = 0;
    for (const auto& [text, colour] : screen)
        shown += text.count("Incomplete message...Waiting for more data.");
    EXPECT_EQ(shown, 1);
    // On screen the waiting line is shown in magenta.
    EXPECT_TRUE(onScreen("\r\nIncomplete message...Waiting for more data.", LogColour::Magenta));
    EXPECT_TRUE(statuses.contains("Incomplete message...Waiting for more data."));
}

TEST_F(ListenerTest, UnframedMessageWithoutLineEndCompletesWhenTheLineGoesQuiet)
{
    start("N");
    countImports();
    // The 500 ms quiet interval is longer than the 20 ms pause below, so the two halves join into
    // one message. Only the silence after the second half ends it.
    listener->setQuietInterval(500);
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    QByteArray m = message("4");
    m.chop(1); // no final line end
    sender.send(m.left(15));
    pumpFor(20);
    sender.send(m.mid(15));
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_EQ(imported, QStringList{QString::fromLatin1(m)});
}

// Unframed senders that write a segment at a time, back to back or with
// pauses shorter than the quiet interval: every message arrives whole.
TEST_F(ListenerTest, UnframedSegmentsWrittenOneByOneMakeOneMessage)
{
    start("N");
    countImports();
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    const QByteArray segments[] = {"MSH|^~\\&|REG|HOSP|X|Y|T1||ADT^A01|31|P|2.3\r", "EVN|A01\r",
                                   "PID|1||42\r"};
    // The first round is written back to back and the second with 30 ms pauses. Each round must
    // become one whole message, both carrying control ID 31.
    for (int pause : {0, 30}) {
        for (const QByteArray& segment : segments) {
            sender.send(segment);
            pumpFor(pause);
        }
    }
    ASSERT_TRUE(sender.waitForAcks(2));
    // Extra pumping after the two acknowledgements gives a wrongly split message time to show up
    // as a third import.
    pumpFor(300);
    const QString whole = QString::fromLatin1(segments[0] + segments[1] + segments[2]);
    EXPECT_EQ(imported, (QStringList{whole, whole}));
    EXPECT_EQ(sender.acks().size(), 2);
}

// While one sender is served the next one waits, connected and unread, and
// is served once the first has gone: it is never turned away.
TEST_F(ListenerTest, SecondSenderWaitsConnectedAndIsServedNext)
{
    start("Y");
    countImports();
    TestSender first;
    ASSERT_TRUE(connect(first));

    TestSender second;
    // Connects without the fixture's connect(), which would wait for a Connected state the
    // listener does not reach for a second sender.
    second.socket.connectToHost(QHostAddress::LocalHost, listener->localPort());
    ASSERT_TRUE(
        pumpUntil([&] { return second.socket.state() == QAbstractSocket::ConnectedState; }));
    second.send(SB + message("2") + EB);
    // During this pause the waiting sender must get no reply and nothing may be imported, yet its
    // socket stays connected.
    pumpFor(300);
    EXPECT_TRUE(second.received.isEmpty());
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_EQ(second.socket.state(), QAbstractSocket::ConnectedState);
    // While another connection is queued, the status ends with this suffix.
    EXPECT_TRUE(statuses.last().endsWith("(senders are waiting)")) << statuses.last().toStdString();

    // The first sender is served as ever.
    first.send(SB + message("1") + EB);
    ASSERT_TRUE(first.waitForAcks(1));
    EXPECT_EQ(first.acks().first(), ackFor("1"));

    // Once it has gone, the waiting one is.
    first.close();
    ASSERT_TRUE(second.waitForAcks(1));
    EXPECT_EQ(second.acks().first(), ackFor("2"));
    EXPECT_EQ(imported.size(), 2);
    // One "Connected on" log line is written per sender served.
    EXPECT_EQ(dailyLog().count("Connected on "), 2);
}

TEST_F(ListenerTest, SendersConnectingAtOnceAreServedInTurn)
{
    start("Y");
    countImports();
    TestSender senders[3];
    for (TestSender& s : senders)
        s.socket.connectToHost(QHostAddress::LocalHost, listener->localPort());
    // The system accepts them all at once, whoever is being served.
    ASSERT_TRUE(pumpUntil([&] {
        for (TestSender& s : senders) {
            if (s.socket.state() != QAbstractSocket::ConnectedState)
                return false;
        }
        return true;
    }));
    // Control IDs 40, 41 and 42 come from QByteArray::number(40 + i).
    for (int i = 0; i < 3; ++i)
        senders[i].send(SB + message(QByteArray::number(40 + i).constData()) + EB);
    // Each closes once answered, which lets the next one in.
    int answered = 0;
    // Recounts on every poll. Each answered sender disconnects, which frees the line for the next
    // one.
    ASSERT_TRUE(pumpUntil([&] {
        answered = 0;
        for (TestSender& s : senders) {
            if (!s.acks().isEmpty()) {
                ++answered;
                if (s.socket.state() == QAbstractSocket::ConnectedState)
                    s.socket.disconnectFromHost();
            }
        }
        return answered == 3;
    }));
    EXPECT_EQ(imported.size(), 3);
}

// A message that does not arrive whole within the time-out is dropped with
// its connection, so that the next sender gets the line.
TEST_F(ListenerTest, StalledMessageIsDroppedWithItsConnection)
{
    start("Y");
    countImports();
    // With a 400 ms time-out, the log line below reports it as 0.4 seconds.
    listener->setIncompleteTimeout(400);
    TestSender stalled;
    ASSERT_TRUE(connect(stalled));
    // Sends the start block and 30 bytes of the message but never an end block.
    stalled.send(SB + message("50").left(30));
    TestSender next;
    // Uses connectTo alone, since the listener is still busy with the stalled sender and will not
    // report Connected yet.
    ASSERT_TRUE(next.connectTo(listener->localPort()));
    next.send(SB + message("51") + EB);
    ASSERT_TRUE(next.waitForAcks(1));
    EXPECT_EQ(next.acks().first(), ackFor("51"));
    EXPECT_EQ(stalled.socket.state(), QAbstractSocket::UnconnectedState);
    // Only message 51 is imported. The stalled part is discarded along with its connection.
    EXPECT_EQ(imported, QStringList{QString::fromLatin1(message("51"))});
    EXPECT_TRUE(dailyLog().contains("Incomplete message dropped on 2026/12/12 09:30:05: it did not "
                                    "arrive whole within 0.4 seconds; the connection is closed"));
}

// An idle connection between messages is normal and stays open.
TEST_F(ListenerTest, IdleConnectionBetweenMessagesStaysOpen)
{
    start("Y");
    countImports();
    listener->setIncompleteTimeout(200);
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // The line end after the end block lies between messages. It must not start an incomplete
    // message, otherwise the 500 ms pause below, longer than the 200 ms time-out, would close the
    // connection.
    sender.send(SB + message("52") + EB + "\r\n");
    ASSERT_TRUE(sender.waitForAcks(1));
    pumpFor(500);
    EXPECT_EQ(sender.socket.state(), QAbstractSocket::ConnectedState);
    sender.send(SB + message("53") + EB);
    ASSERT_TRUE(sender.waitForAcks(2));
}

TEST_F(ListenerTest, CloseByPeerListensAgain)
{
    start("Y");
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // Closing from the sender's side must log the close, return the listener to Listening and show
    // the dropped line in red.
    sender.close();
    const QString line = "Listening...connection was dropped on 2026/12/12 09:30:05\r\n";
    ASSERT_TRUE(pumpUntil([&] { return !statuses.isEmpty() && statuses.last() == line; }));
    EXPECT_EQ(listener->state(), Listener::Listening);
    EXPECT_TRUE(onScreen("\r\n" + line + "\r\n", LogColour::Red));
    const QString log = dailyLog();
    // The log must hold the close entry followed by the listening line, in that order.
    EXPECT_TRUE(log.contains("Closing from WinsockHL7_Close...Retry 2026/12/12 09:30:05\r\n\r\n" +
                             line + "\r\n"))
        << log.toStdString();

    TestSender again;
    // A fresh connection after the drop is served normally.
    ASSERT_TRUE(connect(again));
    again.send(SB + message("9") + EB);
    ASSERT_TRUE(again.waitForAcks(1));
}

TEST_F(ListenerTest, PeerClosingMidFrameDropsThePartialMessage)
{
    start("Y");
    countImports();
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    sender.send(SB + message("5").left(20));
    // The waiting status shows the partial frame was read before the close.
    ASSERT_TRUE(pumpUntil(
        [&] { return statuses.contains("Incomplete message...Waiting for more data."); }));
    sender.close();
    ASSERT_TRUE(pumpUntil([&] { return listener->state() == Listener::Listening; }));
    EXPECT_TRUE(imported.isEmpty());
    // The partial message is logged as dropped, not imported.
    EXPECT_TRUE(dailyLog().contains("Incomplete message dropped on 2026/12/12 09:30:05: the "
                                    "connection was closed before its end\r\n"));
    EXPECT_TRUE(onScreen("the connection was closed before its end", LogColour::Magenta));

    // The next connection starts afresh: nothing of the dropped part remains.
    TestSender next;
    ASSERT_TRUE(connect(next));
    next.send(SB + message("6") + EB);
    ASSERT_TRUE(next.waitForAcks(1));
    EXPECT_EQ(imported, QStringList{QString::fromLatin1(message("6"))});
}

TEST_F(ListenerTest, NoiseBeforeAStartBlockIsDroppedAndLogged)
{
    start("Y");
    countImports();
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // "garbage" is seven bytes before the start block, which matches the "(7 bytes)" in the log
    // line.
    sender.send("garbage" + SB + message("8") + EB);
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_EQ(imported, QStringList{QString::fromLatin1(message("8"))});
    EXPECT_TRUE(dailyLog().contains("Data outside a message dropped on 2026/12/12 09:30:05 (7 "
                                    "bytes)\r\n"));
}

TEST_F(ListenerTest, OverLongFrameIsDroppedAndTheNextOneServed)
{
    start("Y");
    countImports();
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // The over-long frame comes first in the same write as a normal message, which must still be
    // answered.
    sender.send(SB + QByteArray(MaxMessageBytes + 10, 'x') + EB + SB + message("10") + EB);
    // A long wait time, since the oversized frame takes a while to pass through.
    ASSERT_TRUE(sender.waitForAcks(1, 60000));
    EXPECT_EQ(sender.acks(), QList<QByteArray>{ackFor("10")});
    EXPECT_EQ(imported, QStringList{QString::fromLatin1(message("10"))});
    const QString line = "Message longer than 16777216 bytes dropped on 2026/12/12 09:30:05";
    EXPECT_TRUE(onScreen(line, LogColour::Red));
    const QString errors = folder.read("LogData/Error20261212.LOG");
    // The error file starts with the dropped frame's start block and data. It is cut short and
    // ends with "..." before the log line.
    EXPECT_TRUE(errors.startsWith("Time:2026/12/12 09:30:05\r\n\x0bxxxx"));
    EXPECT_TRUE(errors.endsWith("...\r\n" + line + "\r\n")) << errors.right(200).toStdString();
}

TEST_F(ListenerTest, TerminateOutcomeEndsWithoutAcknowledgement)
{
    start("Y");
    listener->setImport([](MessageContext&, const MessageHeader&, const QString&) {
        return ImportOutcome::Terminate;
    });
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // Two messages are sent, but the first Terminate outcome ends processing before the second
    // one.
    sender.send(SB + message("11") + EB + SB + message("12") + EB);
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }));
    ASSERT_TRUE(
        pumpUntil([&] { return sender.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(sender.received.isEmpty());
    // After Terminate the listener is Closed, not listening again, and ListenAllowed is cleared.
    EXPECT_EQ(listener->state(), Listener::Closed);
    EXPECT_FALSE(flags.ImportBusy);
    EXPECT_FALSE(flags.ListenAllowed);
}

TEST_F(ListenerTest, FailureInTheImportStepIsReportedAndNotAcknowledged)
{
    start("Y");
    int calls = 0;
    listener->setImport(
        [&](MessageContext&, const MessageHeader&, const QString&) -> ImportOutcome {
            // Only the first call throws. Every later call acknowledges, which shows the listener
            // recovers from the failure.
            if (++calls == 1)
                throw OvError(91, "Object variable not set");
            return ImportOutcome::Acknowledge;
        });
    bool configurationEnabled = true;
    QObject::connect(listener.get(), &Listener::configurationEnabled,
                     [&](bool on) { configurationEnabled = on; });
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    sender.send(SB + message("13") + EB);
    // Waits for the critical text, then pumps a little longer so that any acknowledgement would
    // have time to arrive.
    ASSERT_TRUE(pumpUntil([&] { return !folder.ctx.CriticalText.isEmpty(); }));
    pumpFor(100);
    EXPECT_TRUE(sender.received.isEmpty());
    EXPECT_EQ(folder.ctx.CriticalText,
              "Critical Error: WinsockHL7_DataArrival -- Object variable not set");
    EXPECT_EQ(statuses.last(), "Waiting for data...");
    EXPECT_FALSE(flags.ImportBusy);
    // The failure emits configurationEnabled(false). The next acknowledged message sets it back to
    // true.
    EXPECT_FALSE(configurationEnabled);

    sender.send(SB + message("14") + EB);
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_EQ(sender.acks().first(), ackFor("14"));
    EXPECT_TRUE(configurationEnabled);
}

TEST_F(ListenerTest, SocketErrorIsLoggedAndTheListenerListensAgain)
{
    start("Y");
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // Calls the error handler directly instead of breaking a real socket.
    listener->onError(10054, "Connection reset by peer");
    EXPECT_EQ(listener->state(), Listener::Listening);
    // The error entry is followed by the two close entries, in this order.
    EXPECT_TRUE(dailyLog().contains(
        "Error encountered at 2026/12/12 09:30:05\r\n10054 Connection reset by peer\r\n\r\n"
        "Closing from WinsockHL7_Error 2026/12/12 09:30:05\r\n\r\n"
        "Closing from WinsockHL7_Close...Retry 2026/12/12 09:30:05\r\n\r\n"));
}

TEST_F(ListenerTest, PortInUseShowsTheMessageAndStaysClosed)
{
    // Holds a port open so that the listener's bind fails.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    folder.session.settings.Port = QString::number(occupant.serverPort());
    flags.ListenAllowed = true;
    Listener l(folder.ctx, flags);
    QStringList shown;
    QObject::connect(&folder.session, &Session::messageShown,
                     [&](const QString& text, const QString&, MessageIcon) { shown << text; });
    l.ActivateWinSock();
    // The port-in-use case is shown to the user as a message, not recorded as a critical error.
    EXPECT_EQ(shown, QStringList{"Port " + folder.session.settings.Port +
                                 " is in use. Please enter an unique port number."});
    EXPECT_EQ(l.state(), Listener::Closed);
    EXPECT_TRUE(folder.ctx.CriticalText.isEmpty());
}

TEST_F(ListenerTest, FailedDatabaseTestLeavesTheSocketClosed)
{
    folder.session.settings.Port = QStringLiteral("0");
    flags.ListenAllowed = true;
    Listener l(folder.ctx, flags);
    // A connection test that fails keeps the socket from opening at all.
    l.setTestConnections([](MessageContext&) { return false; });
    QString caption, status;
    QObject::connect(&folder.session, &Session::captionChanged,
                     [&](const QString& c) { caption = c; });
    QObject::connect(&folder.session, &Session::statusChanged,
                     [&](int, const QString& s) { status = s; });
    l.ActivateWinSock();
    EXPECT_EQ(l.state(), Listener::Closed);
    EXPECT_EQ(caption, "Orvane2HL7:   Failed to connect database.");
    EXPECT_EQ(status, "Stopped.");
    // The daily log contains exactly this one close entry.
    EXPECT_EQ(dailyLog(), "Closing from ActivateWinSock 2026/12/12 09:30:05\r\n\r\n");
}

TEST_F(ListenerTest, NonNumericPortIsACriticalError)
{
    // A port that is not fully numeric is a critical error raised from ActivateWinSock.
    folder.session.settings.Port = QStringLiteral("20a0");
    flags.ListenAllowed = true;
    Listener l(folder.ctx, flags);
    l.ActivateWinSock();
    EXPECT_EQ(l.state(), Listener::Closed);
    EXPECT_EQ(folder.ctx.CriticalText, "Critical Error: ActivateWinSock -- Type mismatch");
}

struct CaptionCase
{
    const char* name;
    const char* database2;
    const char* test;
    const char* expected;
};

class ListenerCaptionTest : public ::testing::TestWithParam<CaptionCase>
{
};

TEST_P(ListenerCaptionTest, NamesPortServerAndDatabases)
{
    const CaptionCase& c = GetParam();
    ProgramFolder folder;
    Settings& s = folder.session.settings;
    s.Port = "0";
    s.SQLServer = "SRV";
    s.Database1 = "ORV";
    // An empty Database2 leaves it out of the caption. Test "Y" labels it as a test database, and
    // "N" lists it after Database1 with a comma.
    s.Database2 = c.database2;
    s.Test = c.test;
    HostFlags flags;
    flags.ListenAllowed = true;
    Listener l(folder.ctx, flags);
    QString caption;
    QObject::connect(&folder.session, &Session::captionChanged,
                     [&](const QString& t) { caption = t; });
    l.ActivateWinSock();
    EXPECT_EQ(caption, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerCaptionTest,
    ::testing::Values(
        CaptionCase{"OneDatabase", "", "Y",
                    "Orvane2HL7:   Port: 0   SQLServer: SRV   DataBase: ORV"},
        CaptionCase{"TestDatabase", "TST", "Y",
                    "Orvane2HL7:   Port: 0   SQLServer: SRV   DataBase: ORV   Test Database: TST"},
        CaptionCase{"RoutedDatabase", "TST", "N",
                    "Orvane2HL7:   Port: 0   SQLServer: SRV   DataBase: ORV, TST"}),
    CaseName());

// The message is read and answered in the character set its header names.
struct CharsetCase
{
    const char* name;
    const char* msh18;
    // The same name as bytes in each case: UTF-8 for the first case and Latin-1 for the other two.
    QByteArray application; // MSH-3 as sent
};

class ListenerCharsetTest : public ListenerTest, public ::testing::WithParamInterface<CharsetCase>
{
};

TEST_P(ListenerCharsetTest, DecodesAndAnswersInTheNamedCharacterSet)
{
    const CharsetCase& c = GetParam();
    start("Y");
    QString seen, seenInHeader;
    listener->setImport([&](MessageContext&, const MessageHeader& header, const QString& text) {
        // Section 2 when splitting on '|' is MSH-3, the sending application.
        seen = text.section('|', 2, 2);
        seenInHeader = header.msh.SendingApplication;
        return ImportOutcome::Acknowledge;
    });
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    const QByteArray m =
        "MSH|^~\\&|" + c.application + "|H|||T||ADT^A01|1|P|2.5||||||" + c.msh18 + "\rPID|1\r";
    sender.send(SB + m + EB);
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_EQ(seen, QString::fromUtf8("Andr\xc3\xa9"));
    EXPECT_EQ(seenInHeader, seen);
    // The acknowledgement echoes MSH-3 as the same bytes that were sent, so it is encoded back
    // into the message's own character set.
    EXPECT_TRUE(
        sender.acks().first().startsWith("MSH|^~\\&|ORVANES|KAV7070|" + c.application + "|"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ListenerCharsetTest,
                         ::testing::Values(CharsetCase{"Utf8", "UNICODE UTF-8",
                                                       QByteArray("Andr\xc3\xa9")},
                                           CharsetCase{"Latin1", "8859/1", QByteArray("Andr\xe9")},
                                           CharsetCase{"Absent", "", QByteArray("Andr\xe9")}),
                         CaseName());

} // namespace
