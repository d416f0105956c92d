// Normalising the popover's texts: line breaks always, yen-sign escapes
// only with the switch on.
#include "editor/popover_text.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(PopoverText, LineBreaksAndYenEscapes)
{
    struct Case {
        const char16_t *text;
        bool fixYen;
        const char16_t *expected;
    };
    const Case cases[] = {
        // Line breaks become LF whatever the switch says.
        {u"a\r\nb", false, u"a\nb"},
        {u"a\rb\rc", false, u"a\nb\nc"},
        {u"\r\r\n\n\r", true, u"\n\n\n\n"},
        {u"no breaks", true, u"no breaks"},
        {u"", true, u""},
        // Yen escapes stay as typed with the switch off.
        {u"echo \"¥r¥n\";", false, u"echo \"¥r¥n\";"},
        // With it on they become backslash escapes, "¥r¥n" as one "\n".
        {u"echo \"¥r¥n\";", true, u"echo \"\\n\";"},
        {u"a¥tb", true, u"a\\tb"},
        {u"¥r", true, u"\\n"},
        {u"¥n¥n", true, u"\\n\\n"},
        {u"¥r¥t", true, u"\\n\\t"},
        {u"¥n¥r", true, u"\\n\\n"},
        // A yen sign before anything else is a price, not an escape.
        {u"¥100 ¥x", true, u"¥100 ¥x"},
        // Both at once: the escapes first, then real line breaks.
        {u"¥r¥n\r\n", true, u"\\n\n"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(strEscapeCRLFJPYEN(text, c.fixYen), QString::fromUtf16(c.expected))
            << text.toStdString() << " fixYen=" << c.fixYen;
    }
}

}  // namespace
