// A small editor for end-to-end tests: one text field with the focus whose
// whole text is written to a file after every change, so that tests can see
// what typing and pasting did.
//   vorozo_test_target [--out FILE] [--text TEXT] [--title TITLE] [--offer MIME=VALUE]...
//                      [--wm-class CLASS]
// --text starts with that text, all selected (Ctrl+C copies it). --offer
// puts those formats on the clipboard at start, as a browser's copy would.
// It carries the desktop id org.vorozo.TestTarget, as KDE programs do: in
// _KDE_NET_WM_DESKTOP_FILE (Qt itself does not export it on X11). With
// --wm-class it carries no desktop id but that WM_CLASS, whatever it holds,
// as any X client may.
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

void exportDesktopId(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *c = x11->connection();
    const auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return result;
    };
    const QByteArray id = QGuiApplication::desktopFileName().toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom("_KDE_NET_WM_DESKTOP_FILE"),
                        atom("UTF8_STRING"), 8, uint32_t(id.size()), id.constData());
    xcb_flush(c);
}

void setWmClass(QWidget *window, const QString &wmClass)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    // Instance and class, each ending in a NUL.
    const QByteArray value = wmClass.toUtf8() + '\0' + wmClass.toUtf8() + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    xcb_flush(x11->connection());
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorozo.TestTarget"));
    QCommandLineParser parser;
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("File that receives the text."),
                                 QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Initial text, selected."),
                                  QStringLiteral("text"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Window title."), QStringLiteral("title"),
                                   QStringLiteral("Vorozo Test Target"));
    const QCommandLineOption offer(QStringLiteral("offer"), QStringLiteral("A format to put on the clipboard."),
                                   QStringLiteral("mime=value"));
    const QCommandLineOption wmClass(QStringLiteral("wm-class"), QStringLiteral("WM_CLASS instead of a desktop id."),
                                     QStringLiteral("class"));
    parser.addOptions({out, text, title, offer, wmClass});
    parser.addHelpOption();
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(parser.value(title));
    auto *editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    window.resize(640, 400);

    const QString outPath = parser.value(out);
    const auto save = [editor, outPath] {
        if (outPath.isEmpty())
            return;
        QSaveFile file(outPath);  // written whole or not at all
        if (file.open(QIODevice::WriteOnly)) {
            file.write(editor->toPlainText().toUtf8());
            file.commit();
        }
    };
    editor->setPlainText(parser.value(text));
    editor->selectAll();
    QObject::connect(editor, &QPlainTextEdit::textChanged, save);

    if (parser.isSet(offer)) {
        auto *mime = new QMimeData;
        for (const QString &item : parser.values(offer)) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq > 0)
                mime->setData(item.left(eq), item.mid(eq + 1).toUtf8());
        }
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    window.winId();  // the X window, before it is mapped
    if (parser.isSet(wmClass))
        setWmClass(&window, parser.value(wmClass));
    else
        exportDesktopId(&window);
    window.show();
    window.activateWindow();
    editor->setFocus();
    // The file appears once the window is up: tests wait for it.
    QTimer::singleShot(0, editor, save);
    return app.exec();
}
