#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;
class QTreeWidgetItem;

namespace ovhl7 {

// Picks a printer and its number of copies for a new row of the
// configuration dialog's printer list. The caller hands over the row
// (GetNewItem), shows the dialog modally and removes the row again when
// it comes back Canceled.
class frmPrinters : public QDialog
{
    Q_OBJECT
  public:
    // printers: the device names of the installed printers, in the order the
    // system lists them.
    explicit frmPrinters(const QStringList& printers, QWidget* parent = nullptr);

    void GetNewItem(QTreeWidgetItem* item) { item_ = item; }
    bool Canceled() const { return canceled_; }
    QTreeWidgetItem* TheListItem() const { return item_; }

    QComboBox* cboPrinter = nullptr;
    QComboBox* cboCopy = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

  protected:
    void done(int result) override;

  private:
    void ok();

    QTreeWidgetItem* item_ = nullptr;
    bool canceled_ = true;
};

} // namespace ovhl7
