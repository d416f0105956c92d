// `vorozo popup [--action BITS]`: the running Vorozo pops up its menu as a
// gesture with those action bits would. Bound to a desktop shortcut, it is
// the trigger where no double tap can be seen (Wayland).
#include "app/cli_popup.h"

#include "app/command_line.h"
#include "app/single_instance.h"
#include "core/setting_tables.h"

namespace vorozo {

namespace {

// How long the command line waits for the running copy to answer a popup request.
constexpr int kReplyTimeoutMs = 5000;
// The only bits a request may carry; parseActionBits refuses any value with a bit outside this
// mask.
constexpr std::uint64_t kAllActions = kActionCommon | kActionApp | kActionRecently | kActionHistory | kActionEditor;

}  // namespace

// Reads hex after a "0x" or "0X" prefix, or decimal when the text starts with a digit; anything
// else leaves ok false. So "0x3" gives 3, while "-3", "+3", "" and a bare "0x" are refused. Zero
// is refused too.
std::optional<std::uint64_t> parseActionBits(const QString &text)
{
    bool ok = false;
    std::uint64_t bits = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        bits = text.mid(2).toULongLong(&ok, 16);
    else if (!text.isEmpty() && text.front().isDigit())
        bits = text.toULongLong(&ok, 10);
    if (!ok || bits == 0 || (bits & ~kAllActions) != 0)
        return std::nullopt;
    return bits;
}

// The running copy's side of the request. Without arguments it uses the settings' modPopUp;
// otherwise it parses the bits it was sent. The reply gives the chosen bits in hex, at least two
// digits, so 5 gives "0x05".
InstanceReply popupRequest(const QString &args, std::uint64_t modPopUp,
                           const std::function<void(std::uint64_t)> &requestPopup)
{
    std::uint64_t action = 0;
    if (args.isEmpty()) {
        // For example, a modPopUp of 0x0300 has a low byte of 0, so the request fails.
        action = modPopUp & 0xff;  // the left Ctrl's byte
        if (action == 0)
            return InstanceReply::failure(
                QStringLiteral("the left Ctrl opens no menu in the settings; give --action BITS"));
    } else {
        const std::optional<std::uint64_t> bits = parseActionBits(args);
        if (!bits)
            return InstanceReply::failure(QStringLiteral("bad action bits '%1'").arg(args));
        action = *bits;
    }
    // The popup is requested before the reply is built, and the reply only reports the bits used.
    requestPopup(action);
    return InstanceReply::success(QStringLiteral("0x%1").arg(action, 2, 16, QLatin1Char('0')));
}

// The command line's side: it builds "popup" or "popup N", checks the bits here before sending,
// and exits 1 when no running copy answers.
int runPopupVerb(const QStringList &args, QTextStream &, QTextStream &err)
{
    QString bitsText;
    qsizetype used = 0;
    if (args.value(0) == QLatin1String("--action")) {
        if (args.size() < 2)
            return usageError(err, "popup", QStringLiteral("--action needs BITS"));
        bitsText = args[1];
        used = 2;
    } else if (args.value(0).startsWith(QLatin1String("--action="))) {
        // Takes everything after the first '=', so "--action=0x18" gives "0x18".
        bitsText = args[0].section(QLatin1Char('='), 1);
        used = 1;
    }
    // Any argument left over is refused, including a first argument that is not --action at all.
    if (args.size() > used)
        return usageError(err, "popup", QStringLiteral("unknown argument ") + args[used]);
    QString request = QStringLiteral("popup");
    if (!bitsText.isNull()) {
        const std::optional<std::uint64_t> bits = parseActionBits(bitsText);
        if (!bits)
            return usageError(err, "popup",
                              QStringLiteral("bad action bits '%1': add up 1, 2, 4, 8 and 16").arg(bitsText));
        // The bits go out in decimal, so "0x18" is sent as "popup 24".
        request += QStringLiteral(" %1").arg(*bits);
    }

    const SingleInstance instance;
    if (instance.socketPath().isEmpty()) {
        err << "vorozo: " << instance.error() << "\n";
        return 1;
    }
    QString error;
    const std::optional<InstanceReply> reply =
        sendInstanceRequest(instance.socketPath(), request, kReplyTimeoutMs, &error);
    // No reply within the timeout, or no connection at all, is reported as the running copy not
    // being reachable.
    if (!reply) {
        err << "vorozo: " << error << "; start it with `vorozo` first\n";
        return 1;
    }
    if (!reply->ok) {
        err << "vorozo: " << reply->text << "\n";
        return 1;
    }
    // On success nothing is printed; the reply text is dropped.
    return 0;
}

}  // namespace vorozo
