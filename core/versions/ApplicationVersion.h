#pragma once
// The version of the running application, one object per process.

#include <QDate>
#include <QString>

namespace App::Core {

// The version of the running application, one object per process.
class ApplicationVersion
{
public:
    static ApplicationVersion& instance();

    ApplicationVersion();

    void setVersion(int major, int minor, int patch, int build, const QString& suffix);
    // "major.minor.patch", then "-suffix" when there is one.
    QString toString() const;
    void logBanner() const;
    QString bannerText() const;
    // True when any field differs from a freshly created object.
    bool isSet() const;

    QString applicationName() const;
    QString organizationName() const;

    static QString toHtml(unsigned major, unsigned minor, unsigned patch, const char* suffix, unsigned build,
                          const QString& commit, const QString& buildDateText);
    // Parses a compiler date text such as "Oct 23 2025" (day possibly padded with a blank).
    static QDate parseBuildDate(const QString& text);

    bool operator==(const ApplicationVersion&) const = default;

    QString suffix;
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
    QString commit;
    QDate buildDate;
};

} // namespace App::Core
