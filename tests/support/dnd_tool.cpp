// Another program's side of drag and drop, for end-to-end tests.
//   vorozo_test_dnd source [--text TEXT] [--file PATH] [--link URL --link-title TITLE]
//                          [--geometry X,Y,W,H]
//     A window; a press in it starts a drag (copy) of that text, file and
//     link (as a browser offers one: "URL\nTITLE" as _NETSCAPE_URL).
//   vorozo_test_dnd target --out FILE [--geometry X,Y,W,H]
//     A window that takes any drop and then writes what it got to FILE:
//     "text=" and the text (line breaks as "\n"), then "url=" and each URL.
// Both print "ready" once their window is shown.
#include <QApplication>
#include <QCommandLineParser>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>

namespace {

class SourceWindow : public QLabel {
public:
    SourceWindow(QString text, QString file, QString link, QString title)
        : m_text(std::move(text)), m_file(std::move(file)), m_link(std::move(link)), m_title(std::move(title))
    {
        setText(QStringLiteral("drag source"));
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        if (!m_file.isEmpty())
            data->setUrls({QUrl::fromLocalFile(m_file)});
        // (Qt itself offers a URL list under that name only without the title.)
        if (!m_link.isEmpty())
            data->setData(QStringLiteral("_NETSCAPE_URL"), (m_link + u'\n' + m_title).toUtf8());
        if (!m_text.isEmpty())
            data->setText(m_text);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction result = drag->exec(Qt::CopyAction, Qt::CopyAction);
        std::printf("dropped %d\n", int(result));
        std::fflush(stdout);
    }

private:
    QString m_text;
    QString m_file;
    QString m_link;
    QString m_title;
};

class TargetWindow : public QLabel {
public:
    explicit TargetWindow(QString out) : m_out(std::move(out))
    {
        setText(QStringLiteral("drop target"));
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        QByteArray report = "text=" + data->text().toUtf8().replace('\n', "\\n") + '\n';
        if (data->hasFormat(QStringLiteral("text/uri-list"))) {
            for (const QUrl &url : data->urls())
                report += "url=" + url.toEncoded() + '\n';
        }
        event->acceptProposedAction();
        QSaveFile file(m_out);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(report);
            file.commit();
        }
    }

private:
    QString m_out;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("mode"), QStringLiteral("source or target"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("text to drag"), QStringLiteral("TEXT"));
    const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("file to drag"), QStringLiteral("PATH"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("where drops are written"),
                                 QStringLiteral("FILE"));
    const QCommandLineOption geometry(QStringLiteral("geometry"), QStringLiteral("window geometry"),
                                      QStringLiteral("X,Y,W,H"));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("web address to drag"), QStringLiteral("URL"));
    const QCommandLineOption title(QStringLiteral("link-title"), QStringLiteral("the link's title"),
                                   QStringLiteral("TITLE"));
    // Not "--title": QApplication takes that one for itself on X11.
    parser.addOptions({text, file, link, title, out, geometry});
    parser.process(app);

    QLabel *window = nullptr;
    if (parser.positionalArguments().value(0) == QLatin1String("source"))
        window = new SourceWindow(parser.value(text), parser.value(file), parser.value(link), parser.value(title));
    else
        window = new TargetWindow(parser.value(out));
    window->setAlignment(Qt::AlignCenter);
    const QStringList g = parser.value(geometry).split(QLatin1Char(','));
    if (g.size() == 4)
        window->setGeometry(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
    else
        window->resize(240, 160);
    window->show();
    std::printf("ready\n");
    std::fflush(stdout);
    const int status = app.exec();
    delete window;
    return status;
}
