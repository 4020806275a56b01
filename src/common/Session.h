#pragma once

#include "common/Clock.h"
#include "common/EventLog.h"
#include "common/LogColour.h"
#include "common/MessageIcon.h"
#include "common/PrinterSystem.h"
#include "common/Settings.h"
#include "db/EmbeddedSchema.h"

#include <QObject>
#include <QString>
#include <functional>

namespace ovhl7 {

// Program-wide services and settings that live from start-up to shutdown:
// the program folder, the settings read from OVHL7.INI, the clock, the
// event log, and the signals by which the core talks to whatever shows it
// (the main window, or standard output in service mode).
class Session : public QObject
{
    Q_OBJECT
  public:
    Session(QString home, const Clock& clock, EventLog& eventLog, QObject* parent = nullptr)
        : QObject(parent), home_(std::move(home)), clock_(clock), eventLog_(eventLog)
    {
    }

    const QString& home() const { return home_; }
    const Clock& clock() const { return clock_; }
    EventLog& eventLog() const { return eventLog_; }

    Settings settings;

    // What the embedded databases (SQLite, PostgreSQL) are made of: the
    // reference abstracting database, wired in by the program; tests bring
    // their own. Left empty, a new SQLite file stays empty.
    EmbeddedSchema databaseSchema;

    // The machine's printers, for vouchers (not owned); null: none.
    PrinterSystem* printers = nullptr;

    // Data collected for the message being received or processed, framing
    // included; repeated in the error file's entries.
    QString receiveBuffer;

    // Identifies the active window for the critical-error report ("Form : ");
    // empty when none (service mode).
    std::function<QString()> activeWindow;

    void appendLog(const QString& text, LogColour colour) { emit logAppended(text, colour); }
    void setStatus(int panel, const QString& text) { emit statusChanged(panel, text); }
    void setCaption(const QString& caption) { emit captionChanged(caption); }

    // A message box for the operator (the window shows it; service mode
    // prints it). An empty title means the program's own.
    void showMessage(const QString& text, const QString& title = {},
                     MessageIcon icon = MessageIcon::None)
    {
        emit messageShown(text, title, icon);
    }

    // Asks the operator a Yes/No question with No as the default; true for
    // Yes. With nobody to ask (service mode) the answer is No.
    std::function<bool(const QString& text, const QString& title)> askYesNo;
    bool ask(const QString& text, const QString& title) const
    {
        return askYesNo ? askYesNo(text, title) : false;
    }

  signals:
    void logAppended(const QString& text, ovhl7::LogColour colour);
    void statusChanged(int panel, const QString& text); // panels 1 to 4
    void captionChanged(const QString& caption);
    void messageShown(const QString& text, const QString& title, ovhl7::MessageIcon icon);

  private:
    QString home_;
    const Clock& clock_;
    EventLog& eventLog_;
};

} // namespace ovhl7
