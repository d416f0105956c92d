// Any bytes on the single-instance socket: a request is complete, still on
// its way or refused, never cut short or changed; and the texts that
// travel in lines (replies, the text of `vorozo add`) come back unchanged.
#include "app/instance_protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorozo;

namespace {

[[noreturn]] void broken(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "instance_request_fuzz: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView received(reinterpret_cast<const char *>(data), qsizetype(size));
    const InstanceRequest request = parseInstanceRequest(received);
    const qsizetype lineFeed = received.indexOf('\n');
    switch (request.status) {
    case InstanceRequest::Status::Incomplete:
        if (lineFeed >= 0 || received.size() >= kMaxRequestBytes)
            broken("a whole line taken as incomplete");
        break;
    case InstanceRequest::Status::Refused:
        if (request.error.isEmpty())
            broken("refused without a reason");
        break;
    case InstanceRequest::Status::Complete: {
        const QByteArray line = request.line.toUtf8();
        if (lineFeed < 0 || !received.startsWith(line) || line.size() >= kMaxRequestBytes
            || request.line.contains(QLatin1Char('\n')) || request.line.endsWith(QLatin1Char('\r')))
            broken("a request that is not the line received", request.line);
        for (qsizetype i = line.size(); i < lineFeed; ++i)
            if (received[i] != '\r')
                broken("a request cut short", request.line);
        const RequestWords words = splitRequestLine(request.line);
        if (words.verb.contains(QLatin1Char(' ')) || !request.line.startsWith(words.verb))
            broken("a verb that is not the first word", request.line);
        break;
    }
    }

    const QString text = QString::fromUtf8(received);
    const QString encoded = encodeRequestText(text);
    if (encoded.contains(QLatin1Char('\n')) || encoded.contains(QLatin1Char('\r')))
        broken("encoded text spans lines", encoded);
    if (decodeRequestText(encoded) != text)
        broken("encoded text decodes differently", text);

    const InstanceReply reply{size % 2 == 0, text};
    const InstanceReply back = InstanceReply::fromLine(reply.toLine());
    if (back.ok != reply.ok || back.text != QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')))
        broken("a reply reads back differently", reply.toLine());
    return 0;
}
