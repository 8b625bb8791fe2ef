// The Qt Gui part of the font utilities, linked by the programs that measure with Qt fonts.
#include "control/errors/FontUtils.h"

#include <QFontMetrics>

#include <algorithm>

namespace Zelk::QLMDataControl::FontUtils {

void getTextBlockSize(const QFontMetrics& metrics, const QString& text, int& width, int& height)
{
    width = 0;
    height = 0;
    const int spacing = metrics.lineSpacing();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.boundingRect(line).width());
        height += spacing;
    }
    if (height == 0)
        height = spacing;
    if (width == 0)
        width = 1;
}

} // namespace Zelk::QLMDataControl::FontUtils
