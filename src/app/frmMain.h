#pragma once

#include "common/LogColour.h"
#include "common/MessageIcon.h"

#include <QFont>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QLabel;
class QTextEdit;

namespace ovhl7 {

class Controller;
class frmSQLServer;

// The main window: a view over the controller. It shows the on-screen log
// and the status bar, offers the four commands, answers the controller's
// questions and message boxes, and asks the controller before it closes.
class frmMain : public QMainWindow
{
    Q_OBJECT
  public:
    explicit frmMain(Controller& controller, QWidget* parent = nullptr);
    ~frmMain() override;

    // Appends to the on-screen log in the chosen font and the colour; when
    // the log holds more than 50,000 characters, its first 20,000 go first.
    void AppendLog(const QString& text, LogColour colour);

    // The text of status panel 1 to 4 as last set (line ends included).
    QString panelText(int panel) const { return panelTexts_.value(panel - 1); }

    // The font of log text appended from now on (the font chooser's).
    const QFont& logFont() const { return logFont_; }
    void setLogFont(const QFont& font) { logFont_ = font; }

    // Makes the configuration dialog the one start-up and the configuration
    // command show; run shows it (modally, by default).
    void attachConfigurationDialog(std::function<void(frmSQLServer&)> run = {});

    QTextEdit* lstHL7 = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuFont = nullptr;
    QAction* mnuMessage = nullptr;
    QAction* mnuConfiguration = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void buildStatusBar();
    void setPanel(int panel, const QString& text);
    void closeByCode();
    void chooseFont();
    void showMessage(const QString& text, const QString& title, MessageIcon icon);
    bool askYesNo(const QString& text, const QString& title);
    void showClock();

    Controller& controller_;
    QFont logFont_;
    QLabel* panels_[4] = {};
    QStringList panelTexts_{QString(), QString(), QString(), QString()};
    QTimer clockTimer_;
    bool closingByCode_ = false;
};

} // namespace ovhl7
