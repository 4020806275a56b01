/*
 * Drives a Controller inside a temporary HostFolder through start-up, the close rules, the
 * Configuration command, message termination and clearing the critical message. A TestSender plays
 * the remote HL7 client over TCP, and pumpUntil runs the event loop until a condition holds,
 * because the listener, acknowledgements and unload requests all arrive through queued events. The
 * fixture records every status text shown on panel 1, so tests can check which statuses were shown
 * and in what order. Hooks such as showConfiguration and askYesNo stand in for dialogs, which lets
 * a test see when they are called and what they answered.
 */
#include "host/Controller.h"

#include "support/CaseNames.h"
#include "support/EventPump.h"
#include "support/HostFolder.h"
#include "support/TestSender.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::HostFolder;
using ovhl7::test::pumpFor;
using ovhl7::test::pumpUntil;
using ovhl7::test::TestSender;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// One ADT^A01 message with an MSH and a PID segment, wrapped in the start byte 0x0B and the end
// bytes 0x1C 0x0D that HL7 minimal lower layer framing uses, so the listener sees exactly one
// complete message.
const QByteArray Frame("\x0bMSH|^~\\&|REG|HOSP|X|Y|T1||ADT^A01|55|P|2.3\rPID|1\r\x1c\r");
// The exact text start-up appends to the daily log, with the time taken from the folder's fixed
// clock; tests compare the whole log against it.
const QString StartLine = "\r\nHL7 Start at: 2026/12/12 09:30:05\r\n\r\n";
const QString EndLine = "\r\nHL7 End at: 2026/12/12 09:30:05\r\n\r\n";

class ControllerTest : public ::testing::Test
{
  protected:
    // The connection is made in the constructor, before any test calls start(), so the first panel
    // 1 status that start() sets is already recorded. Panel 2 texts are dropped here; the
    // ClearCriticalMessage test listens for them itself.
    ControllerTest()
    {
        QObject::connect(&c().session(), &Session::statusChanged,
                         [this](int panel, const QString& text) {
                             if (panel == 1)
                                 statuses << text;
                         });
    }

    // Every test uses the controller the HostFolder owns, which is built on that folder's
    // directory, clock and event log.
    Controller& c() { return *folder.controller; }

    // Named connect, this member hides QObject::connect inside the class, which is why the
    // constructor spells the QObject version out. It returns false if the socket cannot reach the
    // listener's port or the listener never reports Connected; the && means the event loop is not
    // pumped at all after a failed connect.
    bool connect(TestSender& sender)
    {
        return sender.connectTo(c().listener().localPort()) &&
               pumpUntil([&] { return c().listener().state() == Listener::Connected; });
    }

    HostFolder folder;
    QStringList statuses;
};

TEST_F(ControllerTest, StartReadsSettingsLogsAndListensAfterTheDialog)
{
    // Each time the configuration hook runs, it records the panel 1 statuses seen so far. An empty
    // list at that moment shows the dialog ran before start-up set any status.
    QStringList order;
    c().showConfiguration = [&] { order << "dialog:" + statuses.join(','); };
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    EXPECT_EQ(c().session().settings.Quote, "Y");
    EXPECT_EQ(folder.dailyLog(), StartLine);
    EXPECT_EQ(order, QStringList{"dialog:"});
    // "Stopped." comes first, set before the listener opens, and "Listening..." follows once it is
    // open.
    EXPECT_EQ(statuses, (QStringList{"Stopped.", "Listening..."}));
    EXPECT_EQ(c().listener().state(), Listener::Listening);
    EXPECT_TRUE(c().flags().ListenAllowed);
}

TEST_F(ControllerTest, SecondStartOnTheSameFolderEndsSilently)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    // The second controller shares the folder, clock and event log, so it meets the first one's
    // single-instance guard.
    Controller second(folder.dir.path(), folder.clock, folder.eventLog);
    EXPECT_EQ(second.start(), Controller::StartResult::SecondInstance);
    EXPECT_EQ(second.listener().state(), Listener::Closed);
    // The log still holds exactly one start line, so the refused instance wrote nothing to it.
    EXPECT_EQ(folder.dailyLog(), StartLine);
}

TEST_F(ControllerTest, FaultDuringStartUpIsReportedAsLoadingProgram)
{
    // PrinterCount is not a number, so reading the settings throws during start-up.
    folder.writeIni("[HL7]\r\nPort=0\r\nPrinterCount=two\r\n");
    // The settings fail before they would create the log folder.
    QDir(folder.dir.path()).mkpath("LogData");
    EXPECT_EQ(c().start(), Controller::StartResult::Failed);
    // The failing step is reported under the name "Loading Program", whatever routine actually
    // raised the error.
    EXPECT_EQ(c().context().CriticalText, "Critical Error: Loading Program -- Type mismatch");
    EXPECT_EQ(c().exitCode(), 1);
}

// One row of the close-rule table. importBusy and listenAllowed are set on the running controller
// before the request is made. allowed is the expected return of queryClose, and exitPending is the
// expected ExitPending flag afterwards.
struct CloseCase
{
    const char* name;
    Controller::CloseRequest how;
    bool importBusy;
    bool listenAllowed;
    bool allowed;
    bool exitPending;
};

class ControllerCloseTest : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P(ControllerCloseTest, FollowsTheClosingRules)
{
    const CloseCase& k = GetParam();
    HostFolder folder;
    Controller& c = *folder.controller;
    ASSERT_EQ(c.start(), Controller::StartResult::Running);
    c.flags().ImportBusy = k.importBusy;
    c.flags().ListenAllowed = k.listenAllowed;
    EXPECT_EQ(c.queryClose(k.how), k.allowed);
    EXPECT_EQ(c.flags().ExitPending, k.exitPending);
    // An end line is logged only when the close is allowed; a refused or deferred close leaves the
    // log untouched.
    EXPECT_EQ(folder.dailyLog().contains("HL7 End at: "), k.allowed);
    if (k.allowed) {
        EXPECT_TRUE(folder.dailyLog().endsWith(EndLine));
    }
}

using CR = Controller::CloseRequest;
// A close-box request with nothing busy is refused, while an Exit from code is allowed. While a
// message is being imported and the listener may still listen, both kinds of request are refused
// but leave ExitPending set. Once ListenAllowed is false, a busy import no longer holds the close
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerCloseTest,
    ::testing::Values(CloseCase{"CloseBoxRefused", CR::CloseBox, false, true, false, false},
                      CloseCase{"ExitAllowed", CR::Code, false, true, true, false},
                      CloseCase{"CloseBoxDuringMessageDeferred", CR::CloseBox, true, true, false,
                                true},
                      CloseCase{"ExitDuringMessageDeferred", CR::Code, true, true, false, true},
                      // The program ending on its own (socket or database failure)
                      // has cleared ListenAllowed and is not held up.
                      CloseCase{"EndWhileNotListening", CR::Code, true, false, true, false}),
    CaseName());

TEST_F(ControllerTest, CloseDuringAMessageWaitsForItsAcknowledgement)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    bool refusedDuringMessage = false;
    // The import runs while ImportBusy is set, so the Exit it asks for is deferred and ExitPending
    // is raised.
    c().listener().setImport([&](MessageContext&, const MessageHeader&, const QString&) {
        // The operator chooses Exit while the message is processed.
        refusedDuringMessage = !c().queryClose(Controller::CloseRequest::Code);
        return ImportOutcome::Acknowledge;
    });
    int unloads = 0;
    // After the acknowledgement goes out, the deferred exit turns into unloadRequested. The
    // handler asks again, this time with the import finished, and unloads only if the close is now
    // allowed.
    QObject::connect(&c(), &Controller::unloadRequested, [&] {
        ++unloads;
        if (c().queryClose(Controller::CloseRequest::Code))
            c().unload();
    });
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    sender.send(Frame);
    ASSERT_TRUE(pumpUntil([&] { return unloads == 1; }));
    EXPECT_TRUE(refusedDuringMessage);
    EXPECT_TRUE(folder.dailyLog().endsWith(EndLine));
    // The acknowledgement went out before the socket was released.
    ASSERT_TRUE(sender.waitForAcks(1));
    // The acknowledgement's MSH names the interface as its sender and the original sending
    // application and facility as its receiver.
    EXPECT_TRUE(sender.acks().first().startsWith("MSH|^~\\&|ORVANES|KAV7070|REG|HOSP|"));
}

TEST_F(ControllerTest, ConfigurationWhileBusyOnlySaysSo)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    int dialogs = 0;
    c().showConfiguration = [&] { ++dialogs; };
    // With ImportBusy set, Configuration only shows a wait message on panel 1. It neither opens
    // the dialog nor stops the listener.
    c().flags().ImportBusy = true;
    c().Configuration();
    EXPECT_EQ(statuses.last(), "Accessing data, please wait.");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(c().listener().state(), Listener::Listening);
    EXPECT_TRUE(c().flags().ListenAllowed);
}

TEST_F(ControllerTest, ConfigurationWhileConnectedAnsweredNoKeepsTheConnection)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    QStringList asked;
    // The dialog stub records what it was asked as "title: text" and answers No.
    c().session().askYesNo = [&](const QString& text, const QString& title) {
        asked << title + ": " + text;
        return false;
    };
    int dialogs = 0;
    c().showConfiguration = [&] { ++dialogs; };
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    c().Configuration();
    EXPECT_EQ(asked,
              QStringList{"Warning: This will stop the connection. Do you wish to continue?"});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(c().listener().state(), Listener::Connected);
    EXPECT_TRUE(c().flags().ListenAllowed);
    // A frame sent after the refusal is still acknowledged, which shows the connection was left
    // working.
    sender.send(Frame);
    EXPECT_TRUE(sender.waitForAcks(1));
}

TEST_F(ControllerTest, ConfigurationStopsShowsTheDialogAndListensAgain)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    // Answering Yes lets Configuration stop the listener, drop the connection, show the dialog and
    // then listen again.
    c().session().askYesNo = [](const QString&, const QString&) { return true; };
    QString stateDuringDialog;
    c().showConfiguration = [&] {
        stateDuringDialog = statuses.last();
        // The dialog saves a new port; it takes effect at once.
        c().session().settings.Port = "0";
    };
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    statuses.clear();
    c().Configuration();
    // The dialog runs while the listener is stopped, between "Stopped Listening." and the new
    // "Listening...".
    EXPECT_EQ(stateDuringDialog, "Stopped Listening.");
    EXPECT_EQ(statuses.last(), "Listening...");
    EXPECT_EQ(c().listener().state(), Listener::Listening);
    EXPECT_TRUE(folder.dailyLog().contains(
        "Closing from mnuConfiguration_Click 2026/12/12 09:30:05\r\n\r\n"));
    // The client's socket is closed from the listener's side, so the sender sees it become
    // unconnected.
    EXPECT_TRUE(
        pumpUntil([&] { return sender.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(ControllerTest, ServiceModeNeverConfirmsTheConfigurationCommand)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    // No askYesNo hook is set here, and the connection stays up.
    c().Configuration(); // nobody to ask: the answer is No
    EXPECT_EQ(c().listener().state(), Listener::Connected);
}

TEST_F(ControllerTest, TerminateOutcomeEndsTheProgramAsAFailure)
{
    ASSERT_EQ(c().start(), Controller::StartResult::Running);
    // An import that returns Terminate ends the program as a failure.
    c().listener().setImport([](MessageContext&, const MessageHeader&, const QString&) {
        return ImportOutcome::Terminate;
    });
    QSignalSpy unload(&c(), &Controller::unloadRequested);
    TestSender sender;
    ASSERT_TRUE(connect(sender));
    sender.send(Frame);
    ASSERT_TRUE(pumpUntil([&] { return unload.count() == 1; }));
    // Terminate gives exit code 1. The following close from code is allowed, and the client never
    // receives an acknowledgement.
    EXPECT_EQ(c().exitCode(), 1);
    EXPECT_TRUE(c().queryClose(Controller::CloseRequest::Code));
    EXPECT_TRUE(sender.received.isEmpty());
}

TEST_F(ControllerTest, ClearCriticalMessageEmptiesPanelTwo)
{
    QStringList panel2;
    // Panel 2 is watched here because the fixture records only panel 1. The expected list shows
    // ClearCriticalMessage sets an empty text rather than leaving the panel alone.
    QObject::connect(&c().session(), &Session::statusChanged, [&](int p, const QString& t) {
        if (p == 2)
            panel2 << t;
    });
    c().session().setStatus(2, "Critical Error...");
    c().ClearCriticalMessage();
    EXPECT_EQ(panel2, (QStringList{"Critical Error...", ""}));
}

} // namespace
