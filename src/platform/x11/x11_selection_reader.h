#pragma once
// Reads a selection (the CLIPBOARD, or PRIMARY) of another application
// without ever blocking: conversions are requested on a connection and window of our own
// and their answers handled as they arrive on the main thread, each read
// with a deadline. Large data comes in pieces (INCR) and is put together.
// Reads run one after the other: simple owners (xclip) drop a request that
// comes while they are still sending a large answer.
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>

namespace vorozo::x11 {

class SelectionReader {
public:
    // displayName "" means the display Qt uses, else $DISPLAY; selection is
    // the X name of the selection read.
    explicit SelectionReader(const QString &displayName = QString(), const char *selection = "CLIPBOARD");
    // Reads still waiting for an answer get done(nullptr).
    ~SelectionReader();

    bool isOpen() const;
    QString error() const;
    // The window that owns the selection now (0: none). A round trip to the
    // server, which answers at once whatever the owner does.
    unsigned long owner();

    // Asks the owner for its targets, then for each of ours it offers (of
    // the text ones only the best). done gets the formats read:
    // the text as text/plain, the others as raw bytes under their MIME
    // names; an empty QMimeData when the clipboard has no owner; nullptr
    // when the owner did not finish within timeoutMs (counted from this
    // call, waiting for earlier reads included). done is called once, on the
    // main thread, never from within read(). With maxBytes (≥ 0), each
    // format keeps only its first maxBytes (a text ends on a whole
    // character), and contents that lost some are marked partial (see
    // isPartial()).
    void read(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done, qsizetype maxBytes = -1);
    // Gives up every read, running or waiting, as if its time had run out
    // (done(nullptr), from the event loop): for when the clipboard changed
    // and what they read is old.
    void abandonAll();

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace vorozo::x11
