/*
 * Service mode with a busy port: a QTcpServer holds the configured port, so the controller still
 * starts but its listener stays closed. Freeing the port lets the retries bring the listener to
 * listening with no further call.
 */
#include "app/ServiceMode.h"

#include "host/Controller.h"
#include "support/EventPump.h"
#include "support/HostFolder.h"

#include <QTcpServer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::HostFolder;
using ovhl7::test::pumpUntil;

// A service whose listener could not start has no dialog to restart it: it
// keeps trying until the port (or the database) is there again.
TEST(ServiceModeTest, ListenerThatCouldNotStartIsRetried)
{
    QTcpServer blocker;
    // Port 0 lets the system choose a free port, which the settings then give the service, so that
    // port is certainly taken.
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    HostFolder folder(QStringLiteral("[HL7]\r\nPort=%1\r\nQuote=Y\r\n").arg(blocker.serverPort()));
    QTemporaryFile out;
    ASSERT_TRUE(out.open());
    std::FILE* stream = std::fopen(out.fileName().toLocal8Bit().constData(), "w");
    ASSERT_NE(stream, nullptr);
    {
        ServiceMode service(*folder.controller, stream);
        service.setRetryInterval(20);
        ASSERT_EQ(folder.controller->start(), Controller::StartResult::Running);
        EXPECT_EQ(folder.controller->listener().state(), Listener::Closed);

        blocker.close();
        EXPECT_TRUE(pumpUntil(
            [&] { return folder.controller->listener().state() == Listener::Listening; }));
    }
    // Closing only after the service is destroyed flushes what it printed before the file is read
    // back.
    std::fclose(stream);
    const QByteArray printed = out.readAll();
    EXPECT_TRUE(printed.contains("is in use. Please enter an unique port number."))
        << printed.data();
}
