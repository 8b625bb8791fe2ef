#include "app/OutputFolder.h"

#include "app/AppLog.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <filesystem>
#include <system_error>

namespace Vornik {

bool makeOutputFolder(const QDir& folder)
{
    const QString path = folder.absolutePath();
    std::error_code error;
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    // create_directories gives the reason QDir::mkpath keeps to itself; a folder whose status
    // cannot be read (a name too long, a link loop, no search permission above it) has one too.
    if (std::filesystem::create_directories(native, error))
        return true;
    if (!error && std::filesystem::is_directory(native, error))
        return true;
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    appLog.error(QObject::tr("Fail To Create Output Directory"));
    appLog.error(QStringLiteral("'%1': %2").arg(path, QString::fromStdString(error.message())));
    return false;
}

void logOutputFolder(const QDir& folder)
{
    appLog.info(QStringLiteral("Output written into '%1'").arg(folder.absolutePath()));
}

} // namespace Vornik
