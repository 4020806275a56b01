/*
 * Builds the main window over a Controller: a read-only rich-text log, the File, Edit and Option
 * menus, and a four-panel status bar. The constructor wires the session's signals to the log, the
 * panels, the caption and the message boxes. It also hands the session two callbacks, askYesNo and
 * activeWindow, which the destructor clears again. Closing goes through closeEvent, which asks the
 * controller with the request kind taken from closingByCode_ and unloads it only when allowed.
 * attachConfigurationDialog installs the controller's showConfiguration hook, which builds a new
 * dialog on each call.
 */
#include "app/frmMain.h"

#include "config_dialog/frmSQLServer.h"
#include "host/Controller.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextEdit>

namespace ovhl7 {

namespace {

const QString DesignCaption = QStringLiteral("HL7 Interface for Orvane 2.0");
constexpr int LogLimit = 50000;
constexpr int LogCut = 20000;

QColor colourOf(LogColour c)
{
    switch (c) {
    case LogColour::Blue:
        return QColor(0, 0, 255);
    case LogColour::Red:
        return QColor(255, 0, 0);
    case LogColour::Magenta:
        return QColor(255, 0, 255);
    case LogColour::Black:
        break;
    }
    // Black, and any value outside the switch, give black.
    return QColor(0, 0, 0);
}

// Segment ends (CR) and CR LF pairs both start a new line on the screen.
QString screenText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

frmMain::frmMain(Controller& controller, QWidget* parent)
    : QMainWindow(parent), controller_(controller)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(DesignCaption);
    resize(900, 600);

    lstHL7 = new QTextEdit(this);
    lstHL7->setObjectName(QStringLiteral("lstHL7"));
    lstHL7->setReadOnly(true);
    lstHL7->setAcceptRichText(true);
    lstHL7->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setCentralWidget(lstHL7);
    // The font chooser starts from the log's own font.
    logFont_ = lstHL7->font();

    buildMenus();
    buildStatusBar();

    Session& s = controller_.session();
    connect(&s, &Session::logAppended, this, &frmMain::AppendLog);
    connect(&s, &Session::statusChanged, this, &frmMain::setPanel);
    connect(&s, &Session::captionChanged, this, &QWidget::setWindowTitle);
    connect(&s, &Session::messageShown, this, &frmMain::showMessage);
    // The controller's questions reach the window through these session hooks; they capture this,
    // which is why the destructor resets them.
    s.askYesNo = [this](const QString& text, const QString& title) {
        return askYesNo(text, title);
    };
    s.activeWindow = [] {
        const QWidget* w = QApplication::activeWindow();
        if (!w)
            return QString();
        // Reports the object name when it is set (for example "frmMain"), else the window title.
        return w->objectName().isEmpty() ? w->windowTitle() : w->objectName();
    };
    // Queued: the listener asks for the close from inside its own handlers.
    connect(&controller_, &Controller::unloadRequested, this, &frmMain::closeByCode,
            Qt::QueuedConnection);
    // The Configuration menu item follows the controller's enabling state.
    connect(&controller_, &Controller::configurationEnabled, mnuConfiguration,
            &QAction::setEnabled);

    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, &frmMain::showClock);
    clockTimer_.start();
    // Called once now, so the date and time panels are filled before the first tick a second
    // later.
    showClock();
}

frmMain::~frmMain()
{
    Session& s = controller_.session();
    s.askYesNo = nullptr;
    s.activeWindow = nullptr;
}

void frmMain::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuExit = file->addAction(QStringLiteral("&Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuExit, &QAction::triggered, &controller_, &Controller::Exit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuFont = edit->addAction(QStringLiteral("&Font"));
    mnuFont->setObjectName(QStringLiteral("mnuFont"));
    mnuFont->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(mnuFont, &QAction::triggered, this, &frmMain::chooseFont);
    mnuMessage = edit->addAction(QStringLiteral("Clear Critical &Message"));
    mnuMessage->setObjectName(QStringLiteral("mnuMessage"));
    mnuMessage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(mnuMessage, &QAction::triggered, this, [this] {
        controller_.ClearCriticalMessage();
        update();
    });

    QMenu* option = menuBar()->addMenu(QStringLiteral("&Option"));
    mnuConfiguration = option->addAction(QStringLiteral("&Configuration"));
    mnuConfiguration->setObjectName(QStringLiteral("mnuConfiguration"));
    mnuConfiguration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(mnuConfiguration, &QAction::triggered, &controller_, &Controller::Configuration);
}

void frmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // Listener state and critical-error notice share the width 3:2; date
    // and time keep theirs.
    bar->addWidget(panels_[0], 3);
    bar->addWidget(panels_[1], 2);
    panels_[2]->setMinimumWidth(90);
    panels_[3]->setMinimumWidth(70);
    bar->addPermanentWidget(panels_[2]);
    bar->addPermanentWidget(panels_[3]);
}

void frmMain::setPanel(int panel, const QString& text)
{
    // Panels are numbered 1 to 4; any other number is ignored.
    if (panel < 1 || panel > 4)
        return;
    // The stored text keeps its line ends for panelText; only the label drops them, so "A\r\nB"
    // shows as "AB".
    panelTexts_[panel - 1] = text;
    panels_[panel - 1]->setText(QString(text).remove(u'\r').remove(u'\n'));
}

void frmMain::showClock()
{
    const QDateTime now = controller_.session().clock().now();
    // Panels 3 and 4 take the session clock's date and time, so a ManualClock drives them too.
    setPanel(3, now.toString(QStringLiteral("yyyy/MM/dd")));
    setPanel(4, now.toString(QStringLiteral("HH:mm")));
}

void frmMain::AppendLog(const QString& text, LogColour colour)
{
    QTextDocument* doc = lstHL7->document();
    QTextCursor cursor(doc);
    // characterCount() includes the final paragraph separator.
    if (doc->characterCount() - 1 > LogLimit) {
        cursor.setPosition(0);
        cursor.setPosition(LogCut, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    QTextCharFormat format;
    // Each append carries the current family and, when the font has a point size, that size, so a
    // font change affects only text appended afterwards.
    format.setFontFamilies({logFont_.family()});
    if (logFont_.pointSizeF() > 0)
        format.setFontPointSize(logFont_.pointSizeF());
    format.setForeground(colourOf(colour));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(screenText(text), format);
    // Putting the widget's cursor at the end and making it visible scrolls the log to the newest
    // text.
    lstHL7->setTextCursor(cursor);
    lstHL7->ensureCursorVisible();
}

void frmMain::chooseFont()
{
    // The controller decides whether the font may be changed; otherwise the dialog is not shown.
    if (!controller_.fontAllowed())
        return;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, logFont_, this);
    if (!ok)
        return;
    // Name and size only, as the log's other attributes stay as they are.
    logFont_.setFamily(chosen.family());
    logFont_.setPointSizeF(chosen.pointSizeF());
}

void frmMain::showMessage(const QString& text, const QString& title, MessageIcon icon)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MessageIcon::Exclamation:
        qicon = QMessageBox::Warning;
        break;
    case MessageIcon::Question:
        qicon = QMessageBox::Question;
        break;
    case MessageIcon::Critical:
        qicon = QMessageBox::Critical;
        break;
    case MessageIcon::None:
        break;
    }
    // An empty title falls back to the design caption.
    QMessageBox box(qicon, title.isEmpty() ? DesignCaption : title, text, QMessageBox::Ok, this);
    box.exec();
}

bool frmMain::askYesNo(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    // No is the default button, so Enter declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void frmMain::closeByCode()
{
    // close() delivers closeEvent synchronously, so closeEvent sees the flag as a request from the
    // code; the flag is reset once close returns, whether or not the close was accepted.
    closingByCode_ = true;
    close();
    closingByCode_ = false;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Only the program itself closes the window; the close box is refused.
    const auto how =
        closingByCode_ ? Controller::CloseRequest::Code : Controller::CloseRequest::CloseBox;
    // The controller may refuse either kind of request; the event is then ignored and the window
    // stays open.
    if (!controller_.queryClose(how)) {
        event->ignore();
        return;
    }
    clockTimer_.stop();
    controller_.unload();
    event->accept();
}

void frmMain::attachConfigurationDialog(std::function<void(frmSQLServer&)> run)
{
    // An empty run is replaced by one that shows the dialog modally.
    if (!run)
        run = [](frmSQLServer& dialog) { dialog.exec(); };
    controller_.showConfiguration = [this, run] {
        // A new dialog is built on every call, over the session and its printers, with the window
        // as parent.
        frmSQLServer dialog(controller_.session(), controller_.session().printers, this);
        run(dialog);
    };
}

} // namespace ovhl7
