/*
 * Drives the main window over a controller that a HostFolder fixture builds, checking its menus,
 * status panels, caption, close handling and log pane. Each test gets a fresh folder and window,
 * and the window is built on the folder's controller. Tests that need a live listener call
 * startAndShow, which starts the controller before showing the window; the others work on the
 * window alone. Effects that arrive through the event loop, such as closing, are awaited with
 * pumpFor and pumpUntil rather than assumed.
 */
#include "app/frmMain.h"
#include "support/EventPump.h"
#include "support/HostFolder.h"
#include "support/TestSender.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::HostFolder;
using ovhl7::test::pumpFor;
using ovhl7::test::pumpUntil;
using ovhl7::test::TestSender;

namespace {

class MainWindowTest : public ::testing::Test
{
  protected:
    MainWindowTest() : window(*folder.controller)
    {
        // The test's application outlives every window it closes.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Shorthand for the controller that both the window and the tests act on.
    Controller& c() { return *folder.controller; }

    // ASSERT in a void helper returns only from the helper, so a failed start leaves the window
    // hidden, but the calling test goes on with its own checks.
    void startAndShow()
    {
        ASSERT_EQ(c().start(), Controller::StartResult::Running);
        window.show();
    }

    // Declared before window: members are built in declaration order, and the window's constructor
    // dereferences folder.controller.
    HostFolder folder;
    frmMain window;
};

// One expected menu command: the action's object name, its text with the & accelerator marker, and
// its shortcut as QKeySequence::toString writes it, empty for none.
struct MenuCase
{
    const char* objectName;
    const char* text;
    const char* shortcut;
};

TEST_F(MainWindowTest, OffersTheFourCommandsUnderTheirMenus)
{
    EXPECT_EQ(window.windowTitle(), "HL7 Interface for Orvane 2.0");
    const MenuCase cases[] = {{"mnuExit", "&Exit", ""},
                              {"mnuFont", "&Font", "Ctrl+F"},
                              {"mnuMessage", "Clear Critical &Message", "Ctrl+M"},
                              {"mnuConfiguration", "&Configuration", "Ctrl+C"}};
    for (const MenuCase& m : cases) {
        auto* action = window.findChild<QAction*>(m.objectName);
        ASSERT_NE(action, nullptr) << m.objectName;
        EXPECT_EQ(action->text(), m.text);
        EXPECT_EQ(action->shortcut().toString(), m.shortcut);
    }
    QStatusBar* bar = window.findChild<QStatusBar*>("StatusBar1");
    ASSERT_NE(bar, nullptr);
    // Four labels, matching the panels 1 to 4 that the later tests read through panelText.
    EXPECT_EQ(bar->findChildren<QLabel*>().size(), 4);
    EXPECT_NE(window.findChild<QTextEdit*>("lstHL7"), nullptr);
}

TEST_F(MainWindowTest, StartUpShowsTheListenerInCaptionAndStatus)
{
    startAndShow();
    // The caption shows port 0 and empty SQL server and database names for this folder, laid out
    // with fixed spacing.
    EXPECT_EQ(window.windowTitle(), "Orvane2HL7:   Port: 0   SQLServer:    DataBase: ");
    EXPECT_EQ(window.panelText(1), "Listening...");
    // The expected date and time are fixed values, so the test relies on the folder giving the
    // controller a fixed clock, the same one that stamps the End line at 09:30:05 below.
    EXPECT_EQ(window.panelText(3), "2026/12/12");
    EXPECT_EQ(window.panelText(4), "09:30");
}

TEST_F(MainWindowTest, CloseBoxIsRefusedAndExitCloses)
{
    startAndShow();
    // The close box is refused: the window stays visible and no End line reaches the daily log.
    window.close();
    pumpFor(50);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(folder.dailyLog().contains("HL7 End at: "));

    // Exit closes through the event loop, so the test pumps until the window hides; the log then
    // ends with the End line plus a blank line, and the listener is closed.
    window.mnuExit->trigger();
    ASSERT_TRUE(pumpUntil([&] { return !window.isVisible(); }));
    EXPECT_TRUE(folder.dailyLog().endsWith("\r\nHL7 End at: 2026/12/12 09:30:05\r\n\r\n"));
    EXPECT_EQ(c().listener().state(), Listener::Closed);
}

TEST_F(MainWindowTest, ExitDuringAMessageClosesRightAfterItsAcknowledgement)
{
    startAndShow();
    bool configurationDisabledDuringMessage = false;
    // The import hook runs while a message is being handled; inside it the test records whether
    // Configuration is disabled, triggers Exit, and checks that a Code close request is refused
    // for now.
    c().listener().setImport([&](MessageContext&, const MessageHeader&, const QString&) {
        configurationDisabledDuringMessage = !window.mnuConfiguration->isEnabled();
        window.mnuExit->trigger();
        // A close that reaches the window meanwhile is deferred, not lost.
        EXPECT_FALSE(c().queryClose(Controller::CloseRequest::Code));
        return ImportOutcome::Acknowledge;
    });
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(c().listener().localPort()));
    sender.send("\x0bMSH|^~\\&|REG|HOSP|X|Y|T1||ADT^A01|77|P|2.3\rPID|1\r\x1c\r");
    // The window hides only after the import returns, and the sender still gets its AA for control
    // ID 77, so the exit waits for the acknowledgement rather than cutting the connection.
    ASSERT_TRUE(pumpUntil([&] { return !window.isVisible(); }));
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_TRUE(sender.acks().first().endsWith("MSA|AA|77|||\r"));
    EXPECT_TRUE(configurationDisabledDuringMessage);
    EXPECT_TRUE(folder.dailyLog().contains("HL7 End at: "));
}

TEST_F(MainWindowTest, LogDropsItsOldestTwentyThousandCharactersPastFiftyThousand)
{
    // Each line is 1,000 characters, 999 x's and a newline; the first append, FIRST plus 995 y's,
    // is also 1,000, so fifty more lines make 51,000.
    const QString line = QString(999, 'x') + '\n';
    window.AppendLog("FIRST" + QString(995, 'y'), LogColour::Black);
    for (int i = 1; i < 51; ++i)
        window.AppendLog(line, LogColour::Black);
    // The text has passed 50,000 without being trimmed, so the trim shows on the next append.
    ASSERT_EQ(window.lstHL7->toPlainText().size(), 51000);
    EXPECT_TRUE(window.lstHL7->toPlainText().startsWith("FIRST"));

    // One more line makes 52,000; dropping the oldest 20,000 leaves 32,000, and FIRST, in the
    // first thousand, goes with them.
    window.AppendLog(line, LogColour::Red);
    const QString text = window.lstHL7->toPlainText();
    EXPECT_EQ(text.size(), 32000);
    EXPECT_FALSE(text.contains("FIRST"));
}

TEST_F(MainWindowTest, AppendsInTheColourAndTheChosenFont)
{
    // The font set through setLogFont applies to text appended after it.
    QFont font = window.logFont();
    font.setFamily("Courier");
    font.setPointSize(17);
    window.setLogFont(font);
    window.AppendLog("\r\nListening...connection was dropped\r\n", LogColour::Red);
    QTextCursor cursor(window.lstHL7->document());
    // Position 5 lies inside the appended text, past the leading line break, so the format read is
    // that of the red run.
    cursor.setPosition(5);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(format.fontPointSize(), 17);
    EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"Courier"});
    // Line ends become new lines on the screen.
    EXPECT_EQ(window.lstHL7->toPlainText(), "\nListening...connection was dropped\n");
}

TEST_F(MainWindowTest, ClearCriticalMessageEmptiesPanelTwo)
{
    // A status set on the session shows in panel 2 at once; the Clear Critical Message command
    // empties it.
    c().session().setStatus(2, "Critical Error...");
    EXPECT_EQ(window.panelText(2), "Critical Error...");
    window.mnuMessage->trigger();
    EXPECT_EQ(window.panelText(2), "");
}

} // namespace
