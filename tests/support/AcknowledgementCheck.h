#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

namespace ovhl7::test {

// One well-formed acknowledgement without framing: an MSH with sixteen
// fields after "MSH", type ACK, the message's control id; an MSA with five
// fields, "AA", the same control id and no text.
inline void expectAcknowledgement(const QByteArray& ack, const QByteArray& id, char fs,
                                  const QString& what)
{
    SCOPED_TRACE(what.toStdString() + ": " + ack.toStdString());
    const QList<QByteArray> segments = ack.split('\r');
    ASSERT_GE(segments.size(), 2);
    const QList<QByteArray> msh = segments[0].split(fs);
    const QList<QByteArray> msa = segments[1].split(fs);
    ASSERT_EQ(msh.size(), 17);
    ASSERT_EQ(msa.size(), 6);
    EXPECT_EQ(msh[0], "MSH");
    EXPECT_EQ(msh[8], "ACK");
    EXPECT_EQ(msh[9], id);
    EXPECT_EQ(msa[0], "MSA");
    EXPECT_EQ(msa[1], "AA");
    EXPECT_EQ(msa[2], id);
    EXPECT_EQ(msa[3], "");
}

} // namespace ovhl7::test
