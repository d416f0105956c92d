#pragma once
// Lines the running program logs that tests and the latency tool wait for:
// written here once, so that a change of wording changes both sides.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vorozo::logline {

// The input monitor started: "watching input with <how>".
inline constexpr char kWatchingInput[] = "watching input";
// A popup was asked for: popupRequested() below.
inline constexpr char kPopupRequested[] = "popup requested";
// A copy was captured into the history: "captured N records into history".
inline constexpr char kCaptured[] = "captured";
// The launch check: launchCheck() below.
inline constexpr char kLaunchCheck[] = "launch check:";
inline constexpr char kInputWatched[] = "input watched,";
inline constexpr char kInputNotWatched[] = "input not watched,";
inline constexpr char kNothingToTell[] = "nothing to tell";
inline constexpr char kDataFolderAlert[] = "data folder alert";
inline constexpr char kInputAlert[] = "input alert";
inline constexpr char kInputFooter[] = "input footer";

// "popup requested: action 0x0c, front org.example.App"
inline QString popupRequested(std::uint64_t action, const QString &frontBundleId)
{
    return QStringLiteral("%1: action 0x%2, front %3")
        .arg(QLatin1String(kPopupRequested))
        .arg(action, 2, 16, QLatin1Char('0'))
        .arg(frontBundleId);
}

// "launch check: input not watched, data folder alert, input alert"
inline QString launchCheck(bool inputWatched, const QStringList &shown)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(kLaunchCheck), QLatin1String(inputWatched ? kInputWatched : kInputNotWatched),
             shown.isEmpty() ? QLatin1String(kNothingToTell) : shown.join(QStringLiteral(", ")));
}

} // namespace vorozo::logline
