/*
 * Builds and drives the configuration dialog. The constructor builds the widgets and their
 * connections, then load fills them from the session's settings and starts a single-shot 10-second
 * timer that rejects the dialog; userActive, called by the event filter on every child and by most
 * handlers, stops that countdown. Editing the server, a database or the port clears tested_ and
 * disables Save. test sets tested_ again only when each named database opens and the port can be
 * listened on, and save writes nothing until then. Printer rows are added through a frmPrinters
 * picker and stored with the other settings by save.
 */
#include "config_dialog/frmSQLServer.h"

#include "common/BackendChoice.h"
#include "common/DatabaseCatalog.h"
#include "common/PrinterSystem.h"
#include "common/Session.h"
#include "common/SettingsFile.h"
#include "config_dialog/frmPrinters.h"
#include "db/OvError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ovhl7 {

namespace {

// Separates the lines of the connection test's result message.
const QString CrLf = QStringLiteral("\r\n");

// Builds one of the two database boxes, named cmbDatabase_0 or cmbDatabase_1. NoInsert keeps a
// typed name out of the list, so the list holds only what listDatabases found.
QComboBox* databaseBox(QWidget* parent, int index)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cmbDatabase_%1").arg(index));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setToolTip(QStringLiteral("Choose a Orvane database."));
    return box;
}

// autoDefault is off so that Enter pressed in a field does not click one of these buttons.
QPushButton* button(QWidget* parent, const char* name, const QString& text,
                    const QString& toolTip = {})
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    if (!toolTip.isEmpty())
        b->setToolTip(toolTip);
    return b;
}

} // namespace

// lastPointer_ starts at the pointer's current position, so a move event from a pointer that never
// moved is not taken as user activity.
frmSQLServer::frmSQLServer(Session& session, PrinterSystem* printers, QWidget* parent)
    : QDialog(parent), session_(session), printers_(printers), lastPointer_(QCursor::pos())
{
    setObjectName(QStringLiteral("frmSQLServer"));
    setWindowTitle(QStringLiteral("Configuration"));
    setModal(true);
    // Installed before build and load because load can already report an error: load calls
    // listDatabases, which calls message, which calls showMessage.
    showMessage = [this](const QString& text, const QString& title, QMessageBox::Icon icon) {
        QMessageBox box(icon, title.isEmpty() ? QStringLiteral("ovhl7") : title, text,
                        QMessageBox::Ok, this);
        box.exec();
    };
    // The default picker runs modally; when runPrinterPicker is emptied the picker is never shown
    // and addPrinter treats it as canceled.
    runPrinterPicker = [](frmPrinters& picker) { picker.exec(); };
    // build must come first, since load writes into the widgets it creates.
    build();
    load();
}

void frmSQLServer::build()
{
    cmbSQLServer = new QComboBox(this);
    cmbSQLServer->setObjectName(QStringLiteral("cmbSQLServer"));
    cmbSQLServer->setEditable(true);
    cmbSQLServer->setInsertPolicy(QComboBox::NoInsert);
    cmbSQLServer->setToolTip(QStringLiteral("Choose a SQL Server to connect"));
    cmbDatabase[0] = databaseBox(this, 0);
    cmbDatabase[1] = databaseBox(this, 1);
    chkTest = new QCheckBox(QStringLiteral("Test"), this);
    chkTest->setObjectName(QStringLiteral("chkTest"));

    auto* tcp = new QGroupBox(QStringLiteral("TCP/IP:"), this);
    txtPort = new QLineEdit(tcp);
    txtPort->setObjectName(QStringLiteral("txtPort"));
    txtPort->setToolTip(QStringLiteral("Socket Port should be numeric"));
    // Wide enough for six zero digits plus 12 pixels of frame.
    txtPort->setMinimumWidth(txtPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) +
                             12);
    auto* tcpLayout = new QHBoxLayout(tcp);
    auto* portLabel = new QLabel(QStringLiteral("Local Port:"), tcp);
    portLabel->setBuddy(txtPort);
    tcpLayout->addWidget(portLabel);
    tcpLayout->addWidget(txtPort);

    auto* quote = new QGroupBox(QStringLiteral("Use the begin and end block characters?"), this);
    optYes = new QRadioButton(QStringLiteral("Yes"), quote);
    optYes->setObjectName(QStringLiteral("optYes"));
    optNo = new QRadioButton(QStringLiteral("No"), quote);
    optNo->setObjectName(QStringLiteral("optNo"));
    auto* quoteLayout = new QHBoxLayout(quote);
    quoteLayout->addWidget(optYes);
    quoteLayout->addWidget(optNo);

    auto* split = new QGroupBox(QStringLiteral("Split the log file via care type"), this);
    optLogSplitYes = new QRadioButton(QStringLiteral("Yes"), split);
    optLogSplitYes->setObjectName(QStringLiteral("optLogSplitYes"));
    optLogSplitNo = new QRadioButton(QStringLiteral("No"), split);
    optLogSplitNo->setObjectName(QStringLiteral("optLogSplitNo"));
    auto* splitLayout = new QHBoxLayout(split);
    splitLayout->addWidget(optLogSplitYes);
    splitLayout->addWidget(optLogSplitNo);

    auto* printerFrame = new QGroupBox(QStringLiteral("Printers"), this);
    ListView1 = new QTreeWidget(printerFrame);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Printers"), QStringLiteral("Copies")});
    ListView1->setRootIsDecorated(false);
    // Several rows can be selected at once, so removePrinters can drop them all in one click.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    cmdAdd = button(printerFrame, "cmdAdd", QStringLiteral("&Add "));
    cmdRemove = button(printerFrame, "cmdRemove", QStringLiteral("&Remove"));
    auto* printerLayout = new QGridLayout(printerFrame);
    // The list spans three grid rows beside the Add and Remove buttons, leaving empty space under
    // Remove.
    printerLayout->addWidget(ListView1, 0, 0, 3, 1);
    printerLayout->addWidget(cmdAdd, 0, 1);
    printerLayout->addWidget(cmdRemove, 1, 1);

    cmdTest = button(this, "cmdTest", QStringLiteral("&Test Connection"),
                     QStringLiteral("To connect SQL server and Orvane database"));
    cmdSave = button(this, "cmdSave", QStringLiteral("&Save"),
                     QStringLiteral("To save the configuration"));
    cmdExit =
        button(this, "cmdExit", QStringLiteral("&Continue"), QStringLiteral("Close current form"));

    auto* grid = new QGridLayout;
    const QString labels[] = {QStringLiteral("SQL Server:"), QStringLiteral("Orvanes DataBase 1:"),
                              QStringLiteral("Orvanes DataBase 2:")};
    QWidget* fields[] = {cmbSQLServer, cmbDatabase[0], cmbDatabase[1]};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(labels[i], this);
        label->setBuddy(fields[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    // The Test box sits on the row of the second database, which is the one it depends on.
    grid->addWidget(chkTest, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdExit);
    auto* options = new QHBoxLayout;
    options->addWidget(tcp);
    options->addWidget(quote);
    options->addWidget(split);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(options);
    layout->addWidget(printerFrame);
    layout->addLayout(buttons);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Ten seconds without activity closes the dialog with reject; load starts the countdown and
    // userActive stops it for good.
    Timer1.setInterval(10000);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &QDialog::reject);

    // activated fires only when a list entry is picked, so it counts as activity and reloads the
    // database lists.
    connect(cmbSQLServer, &QComboBox::activated, this, [this] {
        userActive();
        serverClicked();
    });
    // A typed server name is looked up when editing ends, but only if it is not blank.
    connect(cmbSQLServer->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!cmbSQLServer->currentText().trimmed().isEmpty())
            listDatabases();
    });
    for (int i = 0; i < 2; ++i) {
        connect(cmbDatabase[i], &QComboBox::activated, this, [this, i] {
            userActive();
            databaseClicked(i);
        });
        // Any change to a database name, typed or picked, voids an earlier test.
        connect(cmbDatabase[i], &QComboBox::editTextChanged, this, [this] {
            tested_ = false;
            cmdSave->setEnabled(false);
        });
    }
    connect(chkTest, &QCheckBox::toggled, this, &frmSQLServer::testToggled);
    connect(txtPort, &QLineEdit::textChanged, this, &frmSQLServer::portEdited);
    // The radio buttons only stop the countdown; they do not void a test.
    for (QRadioButton* o : {optYes, optNo, optLogSplitYes, optLogSplitNo})
        connect(o, &QRadioButton::clicked, this, &frmSQLServer::userActive);
    connect(cmdAdd, &QPushButton::clicked, this, &frmSQLServer::addPrinter);
    connect(cmdRemove, &QPushButton::clicked, this, &frmSQLServer::removePrinters);
    connect(cmdTest, &QPushButton::clicked, this, &frmSQLServer::test);
    connect(cmdSave, &QPushButton::clicked, this, &frmSQLServer::save);
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        userActive();
        reject();
    });

    // Only the dialog and the widgets existing now are watched, including the line edits inside
    // the combo boxes.
    watchUser(this);
    for (QWidget* w : findChildren<QWidget*>())
        watchUser(w);
}

void frmSQLServer::watchUser(QWidget* widget)
{
    // Without tracking, moves with no button held would never reach the filter.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

// Each event is passed on to QDialog::eventFilter, except a key rejected for the port field, which
// is consumed.
bool frmSQLServer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Showing the dialog under a resting pointer sends a move too: only
        // a pointer that really moved is a sign of the user.
        const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
        if (at != lastPointer_) {
            lastPointer_ = at;
            userActive();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        userActive();
        break;
    case QEvent::KeyPress: {
        userActive();
        // The port takes digits and backspace only; anything else beeps.
        if (watched == txtPort) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // A key with no text, such as an arrow, passes as editing. For example "7" passes,
            // while "a" or "-" beeps and never reaches the field.
            const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
            const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab ||
                                 key->key() == Qt::Key_Backtab || text.isEmpty();
            if (!digit && !editing) {
                QApplication::beep();
                return true;
            }
        }
        break;
    }
    case QEvent::FocusIn: {
        // Focus the dialog gives itself when it is shown or activated comes
        // with other reasons (a tab reason too); tabbing is already a key.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
            userActive();
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the widgets from the session's settings; the Quote and SplitLog flags pick "Yes" only for
// exactly "Y".
void frmSQLServer::load()
{
    const Settings& s = session_.settings;
    if (!s.SQLServer.isEmpty())
        cmbSQLServer->addItem(s.SQLServer); // servers are not searched for on the network
    cmbSQLServer->setCurrentText(s.SQLServer);
    cmbDatabase[0]->setCurrentText(s.Database1);
    cmbDatabase[1]->setCurrentText(s.Database2);
    txtPort->setText(s.Port);
    (s.Quote == QLatin1String("Y") ? optYes : optNo)->setChecked(true);
    (s.SplitLog == QLatin1String("Y") ? optLogSplitYes : optLogSplitNo)->setChecked(true);
    chkTest->setChecked(s.Test == QLatin1String("Y"));
    // Stored printer rows are shown only when the settings say printers are configured.
    if (s.printersConfigured) {
        for (const PrinterEntry& p : s.printers)
            new QTreeWidgetItem(ListView1, {p.deviceName, p.copies});
    }
    // The embedded database has no server to choose: its files are listed
    // at once.
    bool embedded = false;
    // backendFor can throw OvError; then the backend counts as not embedded and no list is made.
    try {
        embedded = backendFor(s) == Backend::SQLite;
    } catch (const OvError&) {
    }
    if (embedded)
        listDatabases();
    // The setCurrentText calls above already fired editTextChanged, but the test state is reset
    // here anyway, before the countdown starts.
    tested_ = false;
    cmdSave->setEnabled(false);
    Timer1.start();
}

// Does nothing when showMessage has been emptied.
void frmSQLServer::message(const QString& text, const QString& title, QMessageBox::Icon icon)
{
    if (showMessage)
        showMessage(text, title, icon);
}

// Refills both database boxes from the server named in cmbSQLServer and keeps the typed names when
// the saved ones are not found.
void frmSQLServer::listDatabases()
{
    const Settings& s = session_.settings;
    const QString keep[2] = {cmbDatabase[0]->currentText(), cmbDatabase[1]->currentText()};
    for (QComboBox* box : cmbDatabase) {
        // Clearing with signals blocked keeps editTextChanged from firing for each box.
        const QSignalBlocker block(box);
        box->clear();
    }
    // The second box gets a blank first entry, so a second database can be left out;
    // databaseClicked relies on index 0 being this blank.
    cmbDatabase[1]->addItem(QString());
    int found[2] = {-1, -1};
    try {
        const QStringList names = serverDatabases(session_.home(), s, cmbSQLServer->currentText());
        for (const QString& name : names) {
            cmbDatabase[0]->addItem(name);
            cmbDatabase[1]->addItem(name);
            // Saved names match case-insensitively. For example, a saved Database1 of "ov" selects
            // a listed "OV" at whatever index it landed.
            if (name.compare(s.Database1, Qt::CaseInsensitive) == 0)
                found[0] = cmbDatabase[0]->count() - 1;
            if (name.compare(s.Database2, Qt::CaseInsensitive) == 0)
                found[1] = cmbDatabase[1]->count() - 1;
        }
    } catch (const OvError& e) {
        // On failure the boxes keep only the blank entry, and the typed names are put back below.
        message(e.description(), QStringLiteral("Error"), QMessageBox::Warning);
    }
    // A box whose saved database was found selects that entry; otherwise the text the user had
    // typed is put back.
    for (int i = 0; i < 2; ++i) {
        const QSignalBlocker block(cmbDatabase[i]);
        if (found[i] >= 0) {
            cmbDatabase[i]->setCurrentIndex(found[i]);
            cmbDatabase[i]->lineEdit()->selectAll();
        } else {
            cmbDatabase[i]->setCurrentText(keep[i]);
        }
    }
}

void frmSQLServer::serverClicked()
{
    try {
        listDatabases();
    } catch (const std::exception&) {
        message(QStringLiteral("Can't connect to SQL Server. Please choose the SQL Server used by "
                               "Orvane."),
                QStringLiteral("Login Error"), QMessageBox::Warning);
    }
    // Choosing a server always voids an earlier test, whether or not the lookup succeeded.
    tested_ = false;
    cmdSave->setEnabled(false);
}

void frmSQLServer::databaseClicked(int)
{
    tested_ = false;
    cmdSave->setEnabled(false);
    // Both boxes may not name the same database: the second one falls back to its first entry or,
    // when it has none, to blank text.
    if (cmbDatabase[0]->currentText() == cmbDatabase[1]->currentText()) {
        if (cmbDatabase[1]->count() > 0)
            cmbDatabase[1]->setCurrentIndex(0);
        else
            cmbDatabase[1]->setCurrentText(QString());
    }
    // With no second database there is nothing to test against, so Test is turned off.
    if (cmbDatabase[1]->currentText().isEmpty())
        chkTest->setChecked(false);
}

void frmSQLServer::testToggled(bool on)
{
    userActive();
    // Turning Test on is undone at once while the second database is blank.
    if (on && cmbDatabase[1]->currentText().isEmpty())
        chkTest->setChecked(false); // no test database to use
}

void frmSQLServer::portEdited()
{
    tested_ = false;
    cmdSave->setEnabled(false);
}

QString frmSQLServer::portText() const
{
    return txtPort->text();
}

// Needs Database1. tested_ starts true and is cleared by any named database that fails to open;
// only after that passes is the port tried.
void frmSQLServer::test()
{
    userActive();
    if (cmbDatabase[0]->currentText().isEmpty()) {
        message(QStringLiteral("Please choose a database at Orvanes DataBase 1."), QString(),
                QMessageBox::NoIcon);
        return;
    }
    tested_ = true;
    const QString server = cmbSQLServer->currentText();
    for (QComboBox* box : cmbDatabase) {
        if (!box->currentText().isEmpty() &&
            !databaseOpens(session_.home(), session_.settings, server, box->currentText(), nullptr))
            tested_ = false;
    }
    QString text;
    if (!tested_) {
        text = QStringLiteral("Connecting SQL Server: Failed") + CrLf;
        cmdSave->setEnabled(false);
    } else {
        text = QStringLiteral("Connecting SQL Server: Succeed") + CrLf;
        bool ok = false;
        // For example "8080" parses; "70000" fails the 65535 check and "abc" fails to parse, so in
        // both cases listen is never tried.
        const uint port = portText().toUInt(&ok);
        QTcpServer WinsockTest;
        if (!ok || port > 65535 || !WinsockTest.listen(QHostAddress::Any, quint16(port)))
            tested_ = false;
        // The listening socket only shows that the port is free; it is closed at once.
        WinsockTest.close();
        if (tested_) {
            text += QStringLiteral("Socket Port: ") + portText() + QStringLiteral(" is available");
            cmdSave->setEnabled(true);
        } else {
            text +=
                QStringLiteral("Socket Port: ") + portText() + QStringLiteral(" is not available");
            cmdSave->setEnabled(false);
        }
    }
    message(text, QString(), QMessageBox::NoIcon);
}

// Saves only after a passed test and only a port of digits above 2000. The button is then
// disabled, so saving again needs a new test, which re-enables it.
void frmSQLServer::save()
{
    userActive();
    if (!tested_) {
        message(QStringLiteral("Must Test Connection before saving."), QString(),
                QMessageBox::NoIcon);
        return;
    }
    bool numeric = !portText().isEmpty();
    for (QChar c : portText())
        numeric = numeric && c >= u'0' && c <= u'9';
    // toLongLong keeps long digit strings from wrapping. For example "2000" is rejected and "2001"
    // passes, while "99999999999999999999" overflows, reads as 0 and is rejected.
    if (!numeric || portText().toLongLong() <= 2000) {
        message(QStringLiteral("Local Port must be numeric and greater than 2000"), QString(),
                QMessageBox::Warning);
        return;
    }
    Settings& s = session_.settings;
    s.SQLServer = cmbSQLServer->currentText();
    s.Database1 = cmbDatabase[0]->currentText();
    s.Database2 = cmbDatabase[1]->currentText();
    s.Port = portText();
    s.Quote = optYes->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    s.Test = chkTest->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    s.SplitLog = optLogSplitYes->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    // The printer list is rebuilt from the rows in their order, and printersConfigured is true
    // only when at least one row exists.
    s.printers.clear();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ListView1->topLevelItem(i);
        s.printers.append({row->text(0), row->text(1)});
    }
    s.printersConfigured = !s.printers.isEmpty();
    try {
        WriteINI(session_.home(), s);
    } catch (const std::exception&) {
        // the result of each write is not checked
    }
    cmdSave->setEnabled(false);
}

void frmSQLServer::addPrinter()
{
    userActive();
    QStringList names;
    // With no printer system the picker gets an empty list.
    if (printers_) {
        for (const InstalledPrinter& p : printers_->installedPrinters())
            names << p.deviceName;
    }
    // The row is appended before the picker runs, so the picker fills it in. On cancel, the last
    // row is removed, which is this row.
    auto* row = new QTreeWidgetItem(ListView1);
    frmPrinters picker(names, this);
    picker.GetNewItem(row);
    if (runPrinterPicker)
        runPrinterPicker(picker);
    if (picker.Canceled())
        delete ListView1->takeTopLevelItem(ListView1->topLevelItemCount() - 1);
}

void frmSQLServer::removePrinters()
{
    userActive();
    // Walks from the end, so taking a row out does not shift the indexes still to be visited.
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i) {
        if (ListView1->topLevelItem(i)->isSelected())
            delete ListView1->takeTopLevelItem(i);
    }
}

} // namespace ovhl7
