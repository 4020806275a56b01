/*
 * A modal dialog that picks one printer from the given list and a copy count, and writes them into
 * a caller's tree row. ok writes the printer and copies into columns 0 and 1 of item_ and accepts.
 * If either text or the row is missing, it marks the dialog cancelled and rejects. done clears
 * item_ whichever way the dialog closes.
 */
#include "config_dialog/frmPrinters.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItem>

namespace ovhl7 {

frmPrinters::frmPrinters(const QStringList& printers, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select printer and number of copies"));
    setModal(true);

    cboPrinter = new QComboBox(this);
    cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    cboPrinter->addItems(printers);
    cboCopy = new QComboBox(this);
    cboCopy->setObjectName(QStringLiteral("cboCopy"));
    cboCopy->setEditable(true); // a site may clear it: that counts as cancelling
    // The list offers 1 to 20 copies. Because the box is editable, any other text can be typed and
    // is stored as typed.
    for (int i = 1; i <= 20; ++i)
        cboCopy->addItem(QString::number(i));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* grid = new QGridLayout(this);
    auto* printerLabel = new QLabel(QStringLiteral("Printers:"), this);
    printerLabel->setBuddy(cboPrinter);
    auto* copyLabel = new QLabel(QStringLiteral("# of copies:"), this);
    copyLabel->setBuddy(cboCopy);
    grid->addWidget(printerLabel, 0, 0);
    grid->addWidget(cboPrinter, 0, 1);
    grid->addWidget(copyLabel, 1, 0);
    grid->addWidget(cboCopy, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(OKButton, &QPushButton::clicked, this, &frmPrinters::ok);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        canceled_ = true;
        reject();
    });
}

void frmPrinters::ok()
{
    const QString printer = cboPrinter->currentText();
    const QString copies = cboCopy->currentText();
    // With no printers listed, cboPrinter's current text is empty, so OK then acts as Cancel.
    if (!printer.isEmpty() && !copies.isEmpty() && item_) {
        item_->setText(0, printer);
        item_->setText(1, copies);
        canceled_ = false;
        accept();
    } else {
        canceled_ = true;
        reject();
    }
}

void frmPrinters::done(int result)
{
    // item_ is cleared after the base class has closed the dialog, so no later call can write into
    // the row.
    QDialog::done(result);
    item_ = nullptr; // the row belongs to the caller's list
}

} // namespace ovhl7
