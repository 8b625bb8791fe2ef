#pragma once
// Splits SVG coordinate lists into commands, numbers, flags and points.

#include "cooker/svg/SvgTypes.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// Splits coordinate lists ("d" of paths, "points" of polygons) into tokens and reads
// commands, numbers, flags and points from them. Every read advances the cursor by one token
// unless the tokens are used up, so a loop until atEnd() always stops. A missing, unreadable
// or non-finite number sets the sticky `error` flag.
class SvgPathTokenizer
{
public:
    explicit SvgPathTokenizer(const QString& text);

    QChar readCommand();
    bool readFlag();
    float readNumber();
    SvgVector2 readPoint(bool relative, bool update);
    SvgVector2 readX(bool relative, bool update);
    SvgVector2 readY(bool relative, bool update);
    bool hasNumber() const;
    void skip();

    bool atEnd() const { return m_cursor >= m_tokens.size(); }
    bool error() const { return m_error; }
    SvgVector2 current() const { return m_current; }
    const QStringList& tokens() const { return m_tokens; }

private:
    QStringList m_tokens;
    // Each token read as a number once: its value, and whether it counts as one (out of
    // range included, so that reading it sets the error instead of taking it for a command).
    std::vector<double> m_values;
    std::vector<bool> m_isNumber;
    SvgVector2 m_current;
    qsizetype m_cursor = 0;
    bool m_error = false;
};

} // namespace Zelk::Cooker::Detail::Svg
