/*
 * Builds and reads the protocol's lines. Replies go out through toLine() and come back through
 * fromLine(). parseInstanceRequest() cuts a request out of a connection's bytes,
 * splitRequestLine() splits it into verb and arguments, and free text inside it goes through the
 * encode and decode pair.
 */
#include "app/instance_protocol.h"

#include <QByteArray>

namespace vorozo {

namespace {
const QLatin1String kOk("ok");
const QLatin1String kError("error");
}  // namespace

QString InstanceReply::toLine() const
{
    QString line = ok ? QString(kOk) : QString(kError);
    if (!text.isEmpty())
        line += QLatin1Char(' ') + text;
    // Line feeds become spaces after the text is joined, so a multi-line message still goes out as
    // one line: failure("a\nb") gives "error a b".
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

InstanceReply InstanceReply::fromLine(const QString &line)
{
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (word == kOk)
        return success(rest);
    if (word == kError)
        return failure(rest);
    return failure(QStringLiteral("unexpected reply '%1'").arg(line));
}

InstanceRequest parseInstanceRequest(QByteArrayView received)
{
    InstanceRequest request;
    // Only the first kMaxRequestBytes bytes are searched; a line feed at index kMaxRequestBytes -
    // 1 still counts, giving a line of exactly kMaxRequestBytes bytes with its line feed.
    const qsizetype end = received.first(std::min(received.size(), kMaxRequestBytes)).indexOf('\n');
    if (end < 0) {
        // Without a line feed, fewer bytes than the limit leave the request Incomplete, since more
        // may arrive.
        if (received.size() >= kMaxRequestBytes) {
            request.status = InstanceRequest::Status::Refused;
            request.error = QStringLiteral("request longer than %1 bytes").arg(kMaxRequestBytes);
        }
        return request;
    }
    QByteArrayView line = received.first(end);
    while (line.endsWith('\r'))
        line.chop(1);
    if (!line.isValidUtf8()) {
        request.status = InstanceRequest::Status::Refused;
        request.error = QStringLiteral("the request is not UTF-8 text");
        return request;
    }
    request.status = InstanceRequest::Status::Complete;
    request.line = QString::fromUtf8(line);
    return request;
}

RequestWords splitRequestLine(const QString &line)
{
    return {line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1)};
}

QString encodeRequestText(const QString &text)
{
    QString encoded;
    encoded.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            encoded += QLatin1String("%25");
        else if (c == QLatin1Char('\n'))
            encoded += QLatin1String("%0A");
        else if (c == QLatin1Char('\r'))
            encoded += QLatin1String("%0D");
        else
            encoded += c;
    }
    return encoded;
}

QString decodeRequestText(const QString &encoded)
{
    // Any %XX sequence is decoded, not only the three that encodeRequestText() writes.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
}

}  // namespace vorozo
