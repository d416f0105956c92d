#pragma once
// The line protocol between `vorozo` and the running copy, apart from the
// socket that carries it, so that it can be checked on any bytes.
//
// Requests: "VERB" or "VERB ARGS", UTF-8, ending in a line feed; ARGS is
// whatever the verb makes of the rest of the line (a verb carrying free text
// encodes its line feeds with encodeRequestText()). Replies: "ok",
// "ok TEXT" or "error MESSAGE".
#include <QByteArrayView>
#include <QString>

namespace vorozo {

struct InstanceReply {
    bool ok = true;
    QString text;

    static InstanceReply success(const QString &text = QString()) { return {true, text}; }
    static InstanceReply failure(const QString &message) { return {false, message}; }
    QString toLine() const;
    static InstanceReply fromLine(const QString &line);
};

// A request line, its line feed included, may be this long at most; longer
// ones are refused, so that a stray client cannot make the resident program
// buffer without end, and a request is never acted on cut short.
inline constexpr qsizetype kMaxRequestBytes = 1 << 20;

struct InstanceRequest {
    enum class Status {
        Incomplete,  // no line feed yet: the rest is still on its way
        Complete,    // `line` holds the request
        Refused,     // `error` says why; the connection gets it as the reply
    };
    Status status = Status::Incomplete;
    QString line;  // without the line feed and CRs before it
    QString error;
};

// What the bytes received so far on a connection make of its request.
InstanceRequest parseInstanceRequest(QByteArrayView received);

// A request line's verb (its first word) and the rest, its arguments.
struct RequestWords {
    QString verb;
    QString args;
};
RequestWords splitRequestLine(const QString &line);

// Free text inside a request line: '%', LF and CR as %25, %0A and %0D.
QString encodeRequestText(const QString &text);
QString decodeRequestText(const QString &encoded);

}  // namespace vorozo
