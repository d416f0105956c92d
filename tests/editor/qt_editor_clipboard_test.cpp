// The editor's paste takes what Vorozo read of the clipboard, and all of a
// long copy of which that read kept only the start.
#include "editor/qt_editor_clipboard.h"
#include "fakes/fake_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

QMimeData *textData(const QString &text, bool partial)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    if (partial)
        markPartial(*mime);
    return mime;
}

TEST(QtEditorClipboard, AnswersFromThePasteboardUnlessItKeptOnlyTheStart)
{
    const QString whole = QStringLiteral("the start of a long copy ✓ and its end");
    QGuiApplication::clipboard()->setText(whole);
    FakePasteboard pasteboard;
    const QtEditorClipboard clipboard(&pasteboard);

    pasteboard.setContents(textData(whole.left(12), true));
    std::shared_ptr<const QMimeData> contents = clipboard.contents();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text(), whole);

    pasteboard.setContents(textData(QStringLiteral("read whole"), false));
    contents = clipboard.contents();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text(), QStringLiteral("read whole"));
}

}  // namespace
