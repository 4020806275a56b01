#pragma once

#include "common/LogColour.h"
#include "common/MessageIcon.h"

#include <QObject>
#include <cstdio>

namespace ovhl7 {

class Controller;

// The interface without a window: on-screen log lines, the caption and
// message boxes go to standard output; no one answers questions (so the
// configuration command is never confirmed). The program ends when the
// controller asks to unload, with its exit code.
class ServiceMode : public QObject
{
    Q_OBJECT
  public:
    explicit ServiceMode(Controller& controller, std::FILE* out = stdout,
                         QObject* parent = nullptr);

    // A termination request from the system: ends like the Exit command.
    void requestEnd();

  private:
    void print(const QString& text);
    void end();

    Controller& controller_;
    std::FILE* out_;
};

} // namespace ovhl7
