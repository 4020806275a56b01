/*
 * Sends HL7 messages over a blocking socket and reads their acknowledgements back, framed or
 * unframed; a helper cuts a file's text into messages. receive fills pending_ from the socket, and
 * takeAcknowledgement cuts the first acknowledgement off its front, keeping what follows for the
 * next call.
 */
#include "host/MllpClient.h"

#include "host/MllpFramer.h"

#include <QDeadlineTimer>

namespace ovhl7 {

bool MllpClient::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    if (tls_) {
        socket_.setSslConfiguration(*tls_);
        socket_.connectToHostEncrypted(host, port);
        // The handshake must also finish within the same time-out, not just the connection.
        if (!socket_.waitForEncrypted(timeoutMs))
            return false;
    } else {
        socket_.connectToHost(host, port);
        if (!socket_.waitForConnected(timeoutMs))
            return false;
    }
    // Turns off the delay that holds back small writes, so a message or acknowledgement leaves at
    // once.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool MllpClient::send(const QByteArray& message)
{
    const QByteArray data = framed_ ? mllpFrame(message) : message;
    if (socket_.write(data) != data.size())
        return false;
    while (socket_.bytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(30000))
            return false;
    }
    return true;
}

std::optional<QByteArray> MllpClient::takeAcknowledgement()
{
    if (framed_) {
        for (;;) {
            // Parsed from a fresh state on every pass; noise and dropped frames are cut off the
            // front and the loop looks again.
            const FrameResult r = nextFramedMessage(pending_, {});
            if (r.kind == FrameResult::Kind::Incomplete)
                return std::nullopt;
            // The message is a view into the bytes about to be removed.
            std::optional<QByteArray> ack;
            if (r.kind == FrameResult::Kind::Complete)
                ack = r.message.toByteArray();
            pending_.remove(0, r.consumed);
            if (ack)
                return ack;
        }
    }
    // Unframed: complete once a line that begins with "MSA" has ended.
    for (qsizetype at = pending_.indexOf("MSA"); at >= 0; at = pending_.indexOf("MSA", at + 1)) {
        // Only an MSA at the very start or right after a line end counts. What is returned is
        // everything up to and including the byte that ends that line, so pending
        // "MSH|..\rMSA|AA\r" goes out whole.
        if (at > 0 && pending_[at - 1] != '\r' && pending_[at - 1] != '\n')
            continue;
        qsizetype end = at;
        while (end < pending_.size() && pending_[end] != '\r' && pending_[end] != '\n')
            ++end;
        if (end == pending_.size())
            return std::nullopt;
        const QByteArray ack = pending_.left(end + 1);
        pending_.remove(0, end + 1);
        return ack;
    }
    return std::nullopt;
}

std::optional<QByteArray> MllpClient::receive(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (auto ack = takeAcknowledgement())
            return ack;
        if (deadline.hasExpired())
            return std::nullopt;
        // Reads only when nothing is buffered; a closed connection or the deadline running out
        // gives nothing.
        if (socket_.bytesAvailable() == 0 &&
            !socket_.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
        pending_ += socket_.readAll();
    }
}

void MllpClient::close()
{
    socket_.disconnectFromHost();
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.waitForDisconnected(5000);
}

QList<QByteArray> splitMessages(const QByteArray& text)
{
    QList<QByteArray> messages;
    QByteArray current;
    // Each blank line added a lone CR, so "MSH|x\rPID|y\r\r\r" is cut back to "MSH|x\rPID|y\r".
    auto finish = [&] {
        // Blank lines between messages are no segments of either.
        while (current.endsWith("\r\r"))
            current.chop(1);
        if (!current.isEmpty())
            messages.append(current);
        current.clear();
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray line = text.mid(i, end - i);
        i = end;
        // CR LF is taken as one line end, LF CR as two.
        if (i < n && text[i] == '\r') {
            ++i;
            if (i < n && text[i] == '\n')
                ++i;
        } else if (i < n && text[i] == '\n') {
            ++i;
        }
        if (line.startsWith("MSH"))
            finish();
        if (line.startsWith("MSH") || !current.isEmpty())
            current += line + '\r';
    }
    finish();
    return messages;
}

} // namespace ovhl7
