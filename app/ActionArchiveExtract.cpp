/*
 * Unpacks an MDL archive into a subfolder of the output folder, working inside the stage that
 * ActionManager::run opened there. parseArgs checks the archive and requires an output folder;
 * execute then extracts, and counts the files while they are still staged. The result is reported
 * in two steps: execute stores the count and target folder, the commit fills in which earlier
 * files were kept, and placedFileLines joins them afterwards. It therefore gives a full account
 * only once the commit has succeeded.
 */
#include "app/ActionArchiveExtract.h"

#include "app/AppLog.h"
#include "app/CommandLineOptions.h"
#include "app/RuntimeReason.h"
#include "core/components/ComponentsTable.h"
#include "core/files/OutputStage.h"
#include "core/files/RunInputs.h"
#include "core/log/Log.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/archives/MDLArchive.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>

namespace Vornik {

QString ActionArchiveExtract::name() const
{
    return QStringLiteral("archive-extract");
}

QString ActionArchiveExtract::description() const
{
    return QObject::tr("Unpacks an MDL archive (its module and resources) into the output folder.");
}

int ActionArchiveExtract::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    addInputArgument(parser, QStringLiteral("mdl-archive"), QObject::tr("The MDL archive file (.mdr)"));
    const QCommandLineOption outputDirOption = addOutputDirOption(
        parser, QObject::tr("The folder to extract into; its subfolder named after the archive is replaced, "
                            "keeping the files no extraction wrote (required)"));
    const QCommandLineOption replaceWholeOption(
        QStringLiteral("replace-whole"),
        QObject::tr("Replace the subfolder named after the archive whole, removing the files no extraction wrote too"));
    parser.addOption(replaceWholeOption);

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedInputRequired); result != Ready)
        return result;

    // Ready means that exactly one positional argument is there, since parseCommandLine rejects
    // both none and a second one, so constFirst has an element to return.
    archivePath = parser.positionalArguments().constFirst();
    outputDir = parser.value(outputDirOption);
    replaceWhole = parser.isSet(replaceWholeOption);
    if (!isArchiveFileGiven(archivePath))
        return InvalidOption;
    // No file it extracts may replace the archive.
    Zelk::Core::noteRunInput(QFile::encodeName(archivePath).toStdString());
    // An empty folder must be refused here: outputFolder returns this value, and run takes an
    // empty one to mean that the action stages nothing, so the extraction would start without a
    // stage.
    if (outputDir.isEmpty()) {
        appLog.error(QStringLiteral("Missing option --od (--output-dir): the folder to extract into"));
        return InvalidOption;
    }
    return Ready;
}

void ActionArchiveExtract::logParameters(const QString& indent)
{
    appLog.info(indent + QStringLiteral("MDLArchive: %1").arg(archivePath));
    appLog.info(indent + QStringLiteral("OutputDir: %1").arg(outputDir));
    if (replaceWhole)
        appLog.info(indent + QStringLiteral("ReplaceWhole: true"));
}

namespace {

QString extractFailureText(int code, const QString& archive)
{
    using namespace Zelk::IRay::ArchiveCode;
    switch (code) {
    case ExtractInvalidParameters:
        return QObject::tr("Invalid Parameters");
    case ExtractApiMissing:
        return QObject::tr("MDL Archive API Not Found");
    case ArchiveMissing:
        return QObject::tr("MDL Archive File Not Found");
    case TargetNotRemovable:
        return QObject::tr("Fail To Remove Existing Output Directory");
    case TargetNotCreatable:
        return QObject::tr("Fail To Create Output Directory");
    default:
        // The runtime's reason follows.
        return QObject::tr("Fail to extract MDL Archive '%1'").arg(archive);
    }
}

// The files of the folder as the run's stage holds it, but its record: what the archive held
// and what was kept of the earlier folder.
qsizetype countFiles(const QDir& folder)
{
    qsizetype count = 0;
    const std::string staged = Zelk::Core::stagedPath(QFile::encodeName(folder.absolutePath()).toStdString());
    QDirIterator files(QFile::decodeName(QByteArray::fromStdString(staged)), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    // path() stays the folder the iterator started from, so only a record directly in that folder
    // is left out; a file of the same name deeper down is counted. With 'wood.mdl',
    // 'textures/oak.png' and the record, the count is 2.
    while (files.hasNext())
        if (files.next() != QDir(files.path()).filePath(QLatin1String(Zelk::IRay::extractionRecordName)))
            ++count;
    return count;
}

// "'a', 'b' and 3 more": the first paths of a list, for one line.
QString namedPaths(const std::vector<std::string>& paths)
{
    // Ten paths give eight quoted names and " and 2 more"; exactly eight give no tail.
    constexpr std::size_t named = 8;
    QStringList names;
    for (std::size_t i = 0; i < std::min(paths.size(), named); ++i)
        names.append(u'\'' + QFile::decodeName(QByteArray::fromStdString(paths[i])) + u'\'');
    QString text = names.join(QStringLiteral(", "));
    if (paths.size() > named)
        text += QStringLiteral(" and %1 more").arg(paths.size() - named);
    return text;
}

} // namespace

bool ActionArchiveExtract::execute(Services*)
{
    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    if (!manager)
        return false;
    Zelk::IRay::Context* context = manager->getContext();
    std::string folderProblem;
    const Zelk::IRay::RuntimeProblem problem(context);
    // The commit fills `earlier` after execute has returned, so it has to be a member: a local
    // would be gone by then. With replaceWhole a null pointer is passed instead, `earlier` stays
    // empty, and no "Kept" line is logged.
    const int code = Zelk::IRay::extractMDLArchive(context, archivePath.toStdString(), outputDir.toStdString(),
                                                   &folderProblem, replaceWhole ? nullptr : &earlier);
    if (code == Zelk::IRay::ArchiveCode::Extracted) {
        // The archive goes into the subfolder named by its base name; the stage holds what it
        // held until the commit keeps what it keeps of the earlier folder.
        const QDir target(QDir(outputDir).filePath(QFileInfo(archivePath).baseName()));
        // baseName ends at the first dot, so 'wood.v2.mdr' extracted into '/out' gives
        // '/out/wood'. This must name the same subfolder that the extraction fills, or the count
        // below looks in the wrong place.
        targetFolder = target.absolutePath();
        // Counted before the commit, so that kept files do not add to the number; they have a line
        // of their own.
        extractedCount = countFiles(target);
        return true;
    }
    appLog.error(withRuntimeReason(extractFailureText(code, archivePath), problem));
    if (!folderProblem.empty())
        appLog.error(QString::fromStdString(folderProblem));
    return false;
}

QStringList ActionArchiveExtract::placedFileLines() const
{
    QStringList lines{
        QStringLiteral("Extracted %1 file(s) of '%2' into '%3'").arg(extractedCount).arg(archivePath, targetFolder)};
    // Read here rather than in execute, where the list is not yet filled.
    if (!earlier.kept.empty())
        lines.append(QStringLiteral("Kept in '%1' %2 file(s) that no extraction wrote: %3")
                         .arg(targetFolder)
                         .arg(earlier.kept.size())
                         .arg(namedPaths(earlier.kept)));
    return lines;
}

} // namespace Vornik
