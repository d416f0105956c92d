#pragma once
// Row heights for the editor without shaping every title.
//
// A line's height depends only on which fonts its characters need, not on
// the characters themselves. Each line is reduced to one character of the
// primary font (when it has any) and the distinct characters the primary
// font lacks; the reduced text is measured once and remembered. A thousand
// titles with the same emoji then cost one measurement, not a thousand
// (shaping a colour emoji decodes its bitmap every time).
#include "core/text_measurer.h"

#include <QRawFont>

namespace vorozo {

class RowHeightMeasurer : public TextMeasurer {
public:
    explicit RowHeightMeasurer(const QFont &font = menuFont());
    // The height of the text; the width is not computed (0).
    QSizeF measure(const QString &text) const override;
    // The reduced text whose height equals the text's.
    QString heightKey(const QString &text) const;

private:
    CachingTextMeasurer m_measurer;
    QRawFont m_primary;
};

}  // namespace vorozo
