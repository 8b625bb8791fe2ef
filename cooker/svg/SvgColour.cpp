#include "cooker/svg/SvgColour.h"

#include <QStringList>

#include <map>

namespace Zelk::Cooker::Detail::Svg {

namespace {

const std::map<QString, SvgRgb>& svgColourKeywords()
{
    static const std::map<QString, SvgRgb> table{
        {QStringLiteral("black"), {0, 0, 0}}, {QStringLiteral("silver"), {192, 192, 192}},
        {QStringLiteral("gray"), {128, 128, 128}}, {QStringLiteral("white"), {255, 255, 255}},
        {QStringLiteral("maroon"), {128, 0, 0}}, {QStringLiteral("red"), {255, 0, 0}},
        {QStringLiteral("purple"), {128, 0, 128}}, {QStringLiteral("fuchsia"), {255, 0, 255}},
        {QStringLiteral("green"), {0, 128, 0}}, {QStringLiteral("lime"), {0, 255, 0}},
        {QStringLiteral("olive"), {128, 128, 0}}, {QStringLiteral("yellow"), {255, 255, 0}},
        {QStringLiteral("navy"), {0, 0, 128}}, {QStringLiteral("blue"), {0, 0, 255}},
        {QStringLiteral("teal"), {0, 128, 128}}, {QStringLiteral("aqua"), {0, 255, 255}},
    };
    return table;
}

// A hexadecimal channel; text that is not hexadecimal gives 0.
uint8_t svgHexChannel(const QString& digits)
{
    int value = 0;
    for (const QChar digit : digits) {
        const int nibble = QStringLiteral("0123456789abcdef").indexOf(digit.toLower());
        if (nibble < 0)
            return 0;
        value = value * 16 + nibble;
    }
    return uint8_t(value);
}

// An rgb() section: an integer, or a percentage of 255; values keep their low 8 bits.
uint8_t svgFunctionalChannel(QString section)
{
    const bool percent = section.contains(QLatin1Char('%'));
    section.remove(QLatin1Char('%'));
    bool ok = false;
    const int64_t value = section.toInt(&ok, 10);
    if (!ok)
        return 0;
    return uint8_t(percent ? value * 255 / 100 : value);
}

} // namespace

bool parseColour(const QString& text, SvgRgb& colour)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.startsWith(QLatin1Char('#'))) {
        if (trimmed.size() == 7) {
            colour = {svgHexChannel(trimmed.mid(1, 2)), svgHexChannel(trimmed.mid(3, 2)),
                svgHexChannel(trimmed.mid(5, 2))};
        } else {
            const auto doubled = [&](qsizetype i) { return svgHexChannel(trimmed.mid(i, 1).repeated(2)); };
            colour = {doubled(1), doubled(2), doubled(3)};
        }
        return true;
    }
    if (trimmed.startsWith(QLatin1String("rgb"), Qt::CaseInsensitive)) {
        QString inner = trimmed.mid(trimmed.indexOf(QLatin1Char('(')) + 1);
        inner = inner.left(inner.indexOf(QLatin1Char('(')));
        inner.remove(QLatin1Char(')'));
        const QStringList sections = inner.split(QLatin1Char(','));
        uint8_t channels[3] = {0, 0, 0};
        for (qsizetype i = 0; i < 3 && i < sections.size(); ++i)
            channels[i] = svgFunctionalChannel(sections[i].trimmed());
        colour = {channels[0], channels[1], channels[2]};
        return true;
    }
    const auto found = svgColourKeywords().find(trimmed.toLower());
    if (found == svgColourKeywords().end())
        return false;
    colour = found->second;
    return true;
}

bool parseSpreadMethod(const QString& text, int32_t& spread)
{
    static const std::map<QString, int32_t> table{
        {QStringLiteral("pad"), 3}, {QStringLiteral("reflect"), 2}, {QStringLiteral("repeat"), 1}};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const auto found = table.find(trimmed.toLower());
    if (found == table.end())
        return false;
    spread = found->second;
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
