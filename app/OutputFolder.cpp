#include "app/OutputFolder.h"

#include "app/AppLog.h"
#include "core/files/FolderLock.h"
#include "core/files/OutputStage.h"
#include "core/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace Vornik {

namespace {

// The folders makeOutputFolder made, deepest first.
std::vector<std::filesystem::path>& madeFolders()
{
    static std::vector<std::filesystem::path> folders;
    return folders;
}

QStringList folderFault(const QString& folder, const QString& reason)
{
    return {QObject::tr("Fail To Create Output Directory"), QStringLiteral("'%1': %2").arg(folder, reason)};
}

// Warns of what the stage noted from its note `from` on.
void logStageNotes(const Zelk::Core::OutputStage& stage, std::size_t from)
{
    for (std::size_t i = from; i < stage.notes().size(); ++i)
        appLog.warning(QString::fromStdString(stage.notes()[i]));
}

// The line of a stage that cannot be opened for the reason it gives (a killed run's commit
// that can be neither finished nor undone).
QString stageFault(const Zelk::Core::OutputStage& stage)
{
    return QStringLiteral("Cannot make the run's stage: '%1': %2")
        .arg(QFile::decodeName(QByteArray::fromStdString(stage.failedPath())), QString::fromStdString(stage.reason()));
}

} // namespace

bool makeOutputFolder(const QDir& folder, QStringList& failureLines)
{
    const QString path = folder.absolutePath();
    std::error_code error;
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::vector<std::filesystem::path> missing;
    // The first entry there, from the folder up.
    std::filesystem::path found;
    for (std::filesystem::path at = native; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
        std::error_code statusError;
        if (std::filesystem::symlink_status(at, statusError).type() != std::filesystem::file_type::not_found) {
            found = at;
            break;
        }
        missing.push_back(at);
    }
    // create_directories gives the reason QDir::mkpath keeps to itself; a folder whose status
    // cannot be read (a name too long, a link loop, no search permission above it) has one too.
    const bool created = std::filesystem::create_directories(native, error);
    std::error_code statusError;
    if (created || (!error && std::filesystem::is_directory(native, statusError))) {
        if (created)
            madeFolders().insert(madeFolders().end(), missing.begin(), missing.end());
        return true;
    }
    // A link that names nothing would be "File exists": the link is named, and what it names.
    std::error_code linkError;
    if (!found.empty() && std::filesystem::is_symlink(std::filesystem::symlink_status(found, linkError)) &&
        !std::filesystem::exists(found, linkError)) {
        const std::filesystem::path target = std::filesystem::read_symlink(found, linkError);
        failureLines = folderFault(path, QStringLiteral("'%1' is a link to '%2', which names nothing")
                                             .arg(QFile::decodeName(QByteArray::fromStdString(found.string())),
                                                  QFile::decodeName(QByteArray::fromStdString(target.string()))));
        return false;
    }
    if (!error)
        error = statusError ? statusError : std::make_error_code(std::errc::not_a_directory);
    failureLines = folderFault(path, QString::fromStdString(error.message()));
    return false;
}

bool openOutputStage(const QDir& folder, Zelk::Core::OutputStage& stage, const QString& stageParent,
                     QStringList& failureLines)
{
    // The folders it makes stay out of a folder another run is replacing meanwhile, and out of
    // one a killed run's commit was replacing, which is finished first.
    std::unique_ptr<Zelk::Core::FolderLock> turn;
    if (!folder.exists()) {
        QString above = QFileInfo(folder.absolutePath()).absolutePath();
        while (!QFileInfo(above).isDir() && QFileInfo(above).absolutePath() != above)
            above = QFileInfo(above).absolutePath();
        Zelk::Core::OutputStage killed;
        const bool settled = killed.settle(QFile::encodeName(above).toStdString());
        logStageNotes(killed, 0);
        if (!settled) {
            failureLines = {stageFault(killed)};
            return false;
        }
        turn = std::make_unique<Zelk::Core::FolderLock>(QFile::encodeName(above).toStdString(),
                                                        Zelk::Core::FolderLock::Kind::MakingBelow);
    }
    if (turn && !turn->held()) {
        failureLines = folderFault(folder.absolutePath(), QString::fromStdString(turn->reason()));
        return false;
    }
    if (!makeOutputFolder(folder, failureLines))
        return false;
    turn.reset();
    const bool opened =
        stage.open(QFile::encodeName(folder.absolutePath()).toStdString(), QFile::encodeName(stageParent).toStdString());
    logStageNotes(stage, 0);
    if (!opened && !stage.failedPath().empty()) {
        failureLines = {stageFault(stage)};
        return false;
    }
    if (!opened) {
        const int error = errno;
        const QString system = QString::fromLocal8Bit(std::strerror(error));
        // A folder that takes no new entry is the folder's fault; anything else (a full disk)
        // befell the stage, in a folder that is there.
        if (error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR)
            failureLines = folderFault(folder.absolutePath(), system);
        else
            failureLines = {
                QStringLiteral("Cannot make the run's stage in '%1' (the folder \"%2<pid>_<random>\" its files are "
                               "written to first): %3")
                    .arg(stageParent.isEmpty() ? folder.absolutePath() : stageParent,
                         QLatin1String(Zelk::Core::stageNamePrefix), system)};
        return false;
    }
    stage.makeRunStage();
    return true;
}

bool commitOutputStage(Zelk::Core::OutputStage& stage)
{
    const std::size_t told = stage.notes().size();
    const bool placed = stage.commit();
    logStageNotes(stage, told);
    if (placed)
        return true;
    appLog.error(QStringLiteral("Cannot write '%1': %2")
                     .arg(QFile::decodeName(QByteArray::fromStdString(stage.failedPath())),
                          QString::fromStdString(stage.reason())));
    return false;
}

void discardOutputStage(Zelk::Core::OutputStage& stage)
{
    const std::size_t told = stage.notes().size();
    stage.discard();
    logStageNotes(stage, told);
}

void removeEmptyMadeOutputFolders()
{
    // Removing a folder removes only an empty one: whatever the run wrote stays.
    for (const std::filesystem::path& folder : madeFolders()) {
        std::error_code error;
        if (std::filesystem::is_empty(folder, error) && !error)
            std::filesystem::remove(folder, error);
    }
    madeFolders().clear();
}

void logOutputFolder(const QDir& folder)
{
    appLog.info(QStringLiteral("Output written into '%1'").arg(folder.absolutePath()));
}

} // namespace Vornik
