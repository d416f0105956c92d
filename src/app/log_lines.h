#pragma once
// Lines the running program logs that tests and the latency tool wait for:
// written here once, so that a change of wording changes both sides.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vorozo::logline {

// The input monitor started: "watching input with <how>".
inline constexpr char kWatchingInput[] = "watching input";
// The editor window is built and shows its first menu file.
inline constexpr char kEditorBuilt[] = "editor built";
// A popup was asked for: popupRequested() below.
inline constexpr char kPopupRequested[] = "popup requested";
// A copy was captured into the history: captured() below.
inline constexpr char kCaptured[] = "captured";
inline constexpr char kOnClipboardChange[] = "on the clipboard's change";
inline constexpr char kAtTheLatest[] = "a second after the keys";
// The launch check: launchCheck() below.
inline constexpr char kLaunchCheck[] = "launch check:";
inline constexpr char kInputWatched[] = "input watched,";
inline constexpr char kInputNotWatched[] = "input not watched,";
inline constexpr char kNothingToTell[] = "nothing to tell";
inline constexpr char kDataFolderAlert[] = "data folder alert";
inline constexpr char kInputAlert[] = "input alert";
inline constexpr char kInputFooter[] = "input footer";
inline constexpr char kPasteAlert[] = "paste alert";

// "captured 2 records into history on the clipboard's change", or "... a
// second after the keys" when no change came in time.
inline QString captured(qsizetype records, bool onChange)
{
    return QStringLiteral("%1 %2 records into history %3")
        .arg(QLatin1String(kCaptured))
        .arg(records)
        .arg(QLatin1String(onChange ? kOnClipboardChange : kAtTheLatest));
}

// A verb reached the running program: "request: show".
inline QString request(const QString &line)
{
    return QStringLiteral("request: %1").arg(line);
}

// The editor points at a menu file: "editor shows common".
inline QString editorShows(const QString &bundleId)
{
    return QStringLiteral("editor shows %1").arg(bundleId);
}

// The item editor opened: "item editor opened on row 0 of column 0".
inline QString itemEditorOpened(int row, int column)
{
    return QStringLiteral("item editor opened on row %1 of column %2").arg(row).arg(column);
}

// A message went to the main window's footer: "footer: <text>".
inline QString footer(const QString &text)
{
    return QStringLiteral("footer: %1").arg(text);
}

// "popup requested: action 0x0c", the start of popupRequested().
inline QString popupRequestedAction(std::uint64_t action)
{
    return QStringLiteral("%1: action 0x%2").arg(QLatin1String(kPopupRequested)).arg(action, 2, 16, QLatin1Char('0'));
}

// "popup requested: action 0x0c, front org.example.App"
inline QString popupRequested(std::uint64_t action, const QString &frontBundleId)
{
    return QStringLiteral("%1, front %2").arg(popupRequestedAction(action), frontBundleId);
}

// The application in front when the program started: "in front at launch: org.example.App".
inline QString frontAtLaunch(const QString &bundleId)
{
    return QStringLiteral("in front at launch: %1").arg(bundleId);
}

// "launch check: input not watched, data folder alert, input alert"
inline QString launchCheck(bool inputWatched, const QStringList &shown)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(kLaunchCheck), QLatin1String(inputWatched ? kInputWatched : kInputNotWatched),
             shown.isEmpty() ? QLatin1String(kNothingToTell) : shown.join(QStringLiteral(", ")));
}

}  // namespace vorozo::logline
