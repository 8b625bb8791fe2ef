#pragma once
// Uids drawn from the clock masked in texts, so that migrated texts compare.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace VornikTest {

// Uids drawn during a migration (time plus counter, nine digits or more) become #1, #2, ... in
// the order they first appear, so that texts compare whatever the clock said while the places
// that share one uid still have to agree.
inline QString maskDrawnUids(const QString& text)
{
    static const QRegularExpression drawn(QStringLiteral("(?<=v=\")\\d{9,}(?=\")|(?<=dependency=)\\d{9,}"));
    QStringList seen;
    QString masked;
    qsizetype last = 0;
    for (auto it = drawn.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!seen.contains(match.captured()))
            seen << match.captured();
        masked += text.mid(last, match.capturedStart() - last) + '#' + QString::number(seen.indexOf(match.captured()) + 1);
        last = match.capturedEnd();
    }
    return masked + text.mid(last);
}

} // namespace VornikTest
