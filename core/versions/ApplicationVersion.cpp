/*
 * Holds the version fields of the process and formats them as plain text, a log banner or HTML.
 * The shared object starts with zeros and the compile date; setVersion then fills in the numbers
 * and suffix, and the texts show whatever the fields hold at the time of the call. toHtml uses no
 * object and formats only its arguments. It shares the date parser with the constructor.
 */
#include "core/versions/ApplicationVersion.h"

#include "core/log/Log.h"

#include <QCoreApplication>
#include <QStringList>

namespace App::Core {

namespace {
const Zelk::Core::Log::ChannelLogger s_versionLog("ApplicationVersion");
}

ApplicationVersion& ApplicationVersion::instance()
{
    static ApplicationVersion version;
    return version;
}

// __DATE__ is the day this source was last compiled, so a build that does not recompile it keeps
// the earlier date.
ApplicationVersion::ApplicationVersion()
    : buildDate(parseBuildDate(QStringLiteral(__DATE__)))
{
}

// The compiler's "Mmm d yyyy" read by hand: Qt's date-format parser costs a measurable part of
// the program's start.
QDate ApplicationVersion::parseBuildDate(const QString& text)
{
    static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The compiler pads a day below ten with a second blank, as in "Jan  5 2025"; skipping empty
    // parts still gives three fields.
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 3)
        return {};
    int month = 0;
    for (int i = 0; i < 12 && month == 0; ++i) {
        if (fields[0].compare(QLatin1String(monthNames[i]), Qt::CaseInsensitive) == 0)
            month = i + 1;
    }
    bool dayOk = false;
    bool yearOk = false;
    const int day = fields[1].toInt(&dayOk);
    const int year = fields[2].toInt(&yearOk);
    // The length checks refuse numbers such as a two-digit year. A day the month lacks, such as
    // Feb 30, passes here, but QDate then makes an invalid date.
    if (month == 0 || !dayOk || !yearOk || fields[1].size() > 2 || fields[2].size() != 4)
        return {};
    return QDate(year, month, day);
}

// Leaves commit and buildDate as they were; those are set through the fields themselves.
void ApplicationVersion::setVersion(int majorNumber, int minorNumber, int patchNumber, int buildNumber,
                                    const QString& suffixText)
{
    major = majorNumber;
    minor = minorNumber;
    patch = patchNumber;
    build = buildNumber;
    suffix = suffixText;
}

QString ApplicationVersion::toString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    // The suffix is appended rather than passed through arg, so a "%1" in it is never taken for a
    // placeholder.
    if (!suffix.isEmpty())
        text += QLatin1Char('-') + suffix;
    return text;
}

// Parts that are zero, empty or invalid are left out. With all present: "Version 1.2.3-beta build
// 45 commit 0xab12 (2025-10-23)".
QString ApplicationVersion::bannerText() const
{
    QString text = QStringLiteral("Version %1").arg(toString());
    if (build != 0)
        text += QStringLiteral(" build %1").arg(build);
    if (!commit.isEmpty())
        text += QStringLiteral(" commit 0x") + commit;
    if (buildDate.isValid())
        text += QStringLiteral(" (%1)").arg(buildDate.toString(Qt::ISODate));
    return text;
}

void ApplicationVersion::logBanner() const
{
    s_versionLog.info(bannerText());
}

// The fresh object carries the same compile date, so that date alone does not count as set;
// neither does setVersion with four zeros and an empty suffix.
bool ApplicationVersion::isSet() const
{
    return !(*this == ApplicationVersion());
}

QString ApplicationVersion::applicationName() const
{
    return QCoreApplication::applicationName();
}

QString ApplicationVersion::organizationName() const
{
    return QCoreApplication::organizationName();
}

QString ApplicationVersion::toHtml(unsigned majorNumber, unsigned minorNumber, unsigned patchNumber,
                                   const char* suffixText, unsigned buildNumber, const QString& commitText,
                                   const QString& buildDateText)
{
    QString html = QStringLiteral("<strong>%1.%2.%3</strong>").arg(majorNumber).arg(minorNumber).arg(patchNumber);
    if (suffixText && *suffixText)
        html += QStringLiteral("<strong>-") + QString::fromUtf8(suffixText) + QStringLiteral("</strong>");
    if (buildNumber != 0)
        html += QStringLiteral(" build %1").arg(buildNumber);
    if (!commitText.isEmpty())
        html += QStringLiteral(" commit 0x") + commitText;
    if (!buildDateText.isEmpty()) {
        // The format itself is translated, so each language can order the date its own way;
        // untranslated, "Oct 23 2025" shows as 10/23/2025.
        const QString format = QCoreApplication::translate("App::Core::ApplicationVersion", "MM/dd/yyyy");
        html += QStringLiteral(" (%1)").arg(parseBuildDate(buildDateText).toString(format));
    }
    return html;
}

} // namespace App::Core
