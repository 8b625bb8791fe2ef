#include "cooker/svg/SvgPathTokenizer.h"

#include <cmath>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// One pass over the text. It splits as these rewrites would, in this order: commas, line
// feeds, carriage returns and tabs become blanks; every "-" gets a blank before it, except
// right after a lower-case "e" (an exponent); every command letter becomes a token of its
// own; the text is split at blanks.
QStringList svgTokenize(const QString& text)
{
    static const QString commandLetters = QStringLiteral("achlmqstvzACHLMQSTVZ");
    QStringList tokens;
    QString token;
    const auto flush = [&]() {
        if (!token.isEmpty()) {
            tokens.append(token);
            token.clear();
        }
    };
    QChar previous;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == QLatin1Char('\t')) {
            flush();
        } else if (c == QLatin1Char('-')) {
            if (previous != QLatin1Char('e'))
                flush();
            token.append(c);
        } else if (commandLetters.contains(c)) {
            flush();
            tokens.append(QString(c));
        } else {
            token.append(c);
        }
        previous = c;
    }
    flush();
    // "0.5.5" holds two numbers: cut before the second dot and look at the rest again.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const qsizetype firstDot = tokens[i].indexOf(QLatin1Char('.'));
        const qsizetype secondDot = firstDot < 0 ? -1 : tokens[i].indexOf(QLatin1Char('.'), firstDot + 1);
        if (secondDot < 0)
            continue;
        tokens.insert(i + 1, tokens[i].mid(secondDot));
        tokens[i].truncate(secondDot);
    }
    return tokens;
}

} // namespace

SvgPathTokenizer::SvgPathTokenizer(const QString& text)
    : m_tokens(svgTokenize(text))
{
    m_values.reserve(size_t(m_tokens.size()));
    m_isNumber.reserve(size_t(m_tokens.size()));
    for (const QString& token : m_tokens) {
        bool ok = false;
        const double value = token.toDouble(&ok);
        // 1e999 is not ok but infinite: a number, though not a usable one.
        m_values.push_back(value);
        m_isNumber.push_back(ok || std::isinf(value));
    }
}

QChar SvgPathTokenizer::readCommand()
{
    if (atEnd())
        return QChar();
    const QString& token = m_tokens[m_cursor++];
    return !token.isEmpty() && token[0].isLetter() ? token[0] : QChar();
}

bool SvgPathTokenizer::readFlag()
{
    if (atEnd())
        return false;
    bool ok = false;
    const int value = m_tokens[m_cursor++].toInt(&ok, 10);
    return ok && value != 0;
}

float SvgPathTokenizer::readNumber()
{
    if (atEnd()) {
        m_error = true;
        return 0.0f;
    }
    const size_t index = size_t(m_cursor++);
    const float value = float(m_values[index]);
    // Unreadable, or not finite as a float ("inf", "nan", 1e999, 1e39): an error, read as 0.
    if (!m_isNumber[index] || !std::isfinite(value)) {
        m_error = true;
        return 0.0f;
    }
    return value;
}

SvgVector2 SvgPathTokenizer::readPoint(bool relative, bool update)
{
    SvgVector2 point;
    point.x = readNumber();
    point.y = readNumber();
    if (relative) {
        point.x += m_current.x;
        point.y += m_current.y;
    }
    if (update)
        m_current = point;
    return point;
}

SvgVector2 SvgPathTokenizer::readX(bool relative, bool update)
{
    SvgVector2 point{readNumber(), m_current.y};
    if (relative)
        point.x += m_current.x;
    if (update)
        m_current = point;
    return point;
}

SvgVector2 SvgPathTokenizer::readY(bool relative, bool update)
{
    SvgVector2 point{m_current.x, readNumber()};
    if (relative)
        point.y += m_current.y;
    if (update)
        m_current = point;
    return point;
}

bool SvgPathTokenizer::hasNumber() const
{
    return !atEnd() && m_isNumber[size_t(m_cursor)];
}

void SvgPathTokenizer::skip()
{
    if (!atEnd())
        ++m_cursor;
}

} // namespace Zelk::Cooker::Detail::Svg
