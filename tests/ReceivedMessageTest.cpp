#include "common/ReceivedMessages.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

// Records kept by earlier versions hold Qt's SHA-256 of the UTF-8 text: a
// message resent across an upgrade must still be recognised.
TEST(ReceivedMessageTest, DigestIsTheSha256OfTheUtf8Text)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("MSH|^~\\&|REGADT|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01|M1|P|2.5\r"),
        QStringLiteral("PID|1||C1^^^GENHOSP^MR||B\u00c9LANGER^REN\u00c9\r") + QString(5000, u'x'),
    };
    for (const QString& text : texts) {
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(ReceivedMessage(QStringLiteral("REGADT|GENHOSP"), QStringLiteral("M1"), text)
                      .digest.toStdString(),
                  expected.toStdString())
            << text.left(40).toStdString();
    }
    EXPECT_NE(ReceivedMessage({}, {}, QStringLiteral("a")).digest,
              ReceivedMessage({}, {}, QStringLiteral("b")).digest);
}

} // namespace
