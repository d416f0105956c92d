#pragma once
// What an editor row shows and how tall it is.
#include "core/text_measurer.h"
#include "library/record.h"

#include <QString>

#include <optional>

namespace vorozo {

inline const QString kSeparatorRowText = QStringLiteral("─");
inline constexpr double kSeparatorRowHeight = 11.74289245982695;
inline constexpr double kEmptyColumnRowHeight = 19.0;
inline constexpr double kRowHeightPadding = 2.0;
// Measured in place of a missing title.
inline const QString kMissingTitleMeasure = QStringLiteral("err");

// The "Text" cell: "─" for a separator; otherwise the title, only its first
// line when the title is itself a script that prints, trimmed when it ends
// with a line feed.
QString tableRowText(const Record &record);

// The row's height; none as the record means an empty column.
double tableRowHeight(const std::optional<Record> &record, const TextMeasurer &measurer);

}  // namespace vorozo
