// Any bytes: the reader answers without crashing, a failure says where,
// and whatever it reads the writer writes, and reads back the same.
#include "library/plist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorozo;

namespace {

[[noreturn]] void broken(const char *what, const QByteArray &detail = QByteArray())
{
    std::fprintf(stderr, "plist_reader_fuzz: %s\n%s\n", what, detail.constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const plist::ReadResult r = plist::read(bytes);
    if (!r.ok()) {
        if (r.value.isValid())
            broken("a failure with a value");
        if (r.line < 1 || r.column < 1
            || !r.error.startsWith(QStringLiteral("line %1, column %2: ").arg(r.line).arg(r.column)))
            broken("a failure without its position", r.error.toUtf8());
        return 0;
    }
    QString error;
    const QByteArray written = plist::write(r.value, &error);
    if (written.isEmpty())
        broken("what was read cannot be written", error.toUtf8());
    const plist::ReadResult again = plist::read(written);
    if (!again.ok())
        broken("what was written cannot be read", again.error.toUtf8() + "\n" + written);
    if (plist::write(again.value) != written)
        broken("what was written reads back differently", written);
    return 0;
}
