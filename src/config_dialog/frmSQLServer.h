#pragma once

#include "common/Settings.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointF>
#include <QTimer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace ovhl7 {

class PrinterSystem;
class Session;
class frmPrinters;

// "Configuration": edits the settings of OVHL7.INI. Lists the servers and
// databases of the backend, tests the database connection and the port
// before it lets the user save, keeps the voucher printers, and closes
// itself after 10 seconds unless the user does something in it.
class frmSQLServer : public QDialog
{
    Q_OBJECT
  public:
    // printers: the installed printers offered by frmPrinters; may be null.
    frmSQLServer(Session& session, PrinterSystem* printers, QWidget* parent = nullptr);

    // Message boxes and the printer picker, replaceable so that the dialog
    // can be driven without a user.
    std::function<void(const QString& text, const QString& title, QMessageBox::Icon icon)>
        showMessage;
    std::function<void(frmPrinters& picker)> runPrinterPicker;

    bool Tested() const { return tested_; }
    bool countdownRunning() const { return Timer1.isActive(); }

    QComboBox* cmbSQLServer = nullptr;
    QComboBox* cmbDatabase[2] = {};
    QCheckBox* chkTest = nullptr;
    QLineEdit* txtPort = nullptr;
    QRadioButton* optYes = nullptr;
    QRadioButton* optNo = nullptr;
    QRadioButton* optLogSplitYes = nullptr;
    QRadioButton* optLogSplitNo = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdExit = nullptr;
    QTimer Timer1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void load();
    void watchUser(QWidget* widget);
    void userActive() { Timer1.stop(); }
    void message(const QString& text, const QString& title, QMessageBox::Icon icon);
    void listDatabases();
    void serverClicked();
    void databaseClicked(int index);
    void testToggled(bool on);
    void portEdited();
    void test();
    void save();
    void addPrinter();
    void removePrinters();
    QString portText() const;

    Session& session_;
    PrinterSystem* printers_;
    bool tested_ = false;
    QPointF lastPointer_;
};

} // namespace ovhl7
