/*
 * Logs the manifest fields of an MDL archive, which parseArgs has checked to be there. execute has
 * two ways to read them: through the runtime when its manager is registered, or else with the
 * reader that needs no context. Both fill the same field list and return codes of one set, so the
 * checking and printing after them are shared. No output folder is named, so run opens no stage.
 */
#include "app/ActionArchiveInfo.h"

#include "app/AppLog.h"
#include "app/RuntimeReason.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/archives/MDLArchive.h"

#include <QCommandLineParser>
#include <QObject>

namespace Vornik {

QString ActionArchiveInfo::name() const
{
    return QStringLiteral("archive-info");
}

QString ActionArchiveInfo::description() const
{
    return QObject::tr("Lists the manifest of an MDL archive; writes nothing.");
}

int ActionArchiveInfo::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    addInputArgument(parser, QStringLiteral("mdl-archive"), QObject::tr("The MDL archive file (.mdr)"));

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedInputRequired); result != Ready)
        return result;

    archivePath = parser.positionalArguments().constFirst();
    if (!isArchiveFileGiven(archivePath))
        return InvalidOption;
    return Ready;
}

void ActionArchiveInfo::logParameters(const QString& indent)
{
    appLog.info(indent + QStringLiteral("MDLArchive: %1").arg(archivePath));
}

namespace {

QString manifestFailureText(int code, const QString& archive)
{
    using namespace Zelk::IRay::ArchiveCode;
    switch (code) {
    case ManifestPathEmpty:
        return QObject::tr("Invalid Parameters");
    case ManifestApiMissing:
        return QObject::tr("MDL Archive API Not Found");
    case ManifestArchiveMissing:
        return QObject::tr("MDL Archive File Not Found");
    default:
        // The runtime's reason follows.
        return QObject::tr("Fail to read the manifest of MDL Archive '%1'").arg(archive);
    }
}

} // namespace

bool ActionArchiveInfo::execute(Services*)
{
    // A runtime library the user named reads the archive itself; else no runtime is started.
    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    // Unlike in the other archive commands, a null manager is a normal case here. Without
    // "sdk-library", startsNoServices is true and run goes on with no runtime; with it, run has
    // already stopped unless there is a manager with a context.
    Zelk::IRay::Context* context = manager ? manager->getContext() : nullptr;
    Zelk::IRay::ManifestEntries fields;
    const Zelk::IRay::RuntimeProblem problem(context);
    std::string readProblem;
    // Only the second reader fills readProblem, so the failure branch must pick its reason by the
    // same test on manager.
    const int code = manager ? Zelk::IRay::getMDLArchiveManifest(context, fields, archivePath.toStdString())
                             : Zelk::IRay::readMDLArchiveManifest(fields, archivePath.toStdString(), &readProblem);
    if (code != Zelk::IRay::ArchiveCode::ManifestRead) {
        const QString text = manifestFailureText(code, archivePath);
        appLog.error(manager ? withRuntimeReason(text, problem) : withReason(text, readProblem));
        return false;
    }
    // Fields are numbered from 0, as in "   [0]version=1". A manifest without fields prints this
    // heading alone and still counts as success.
    appLog.info(QStringLiteral("Manifest:"));
    // The field lines keep their own indent, whatever the parameter log uses.
    for (std::size_t i = 0; i < fields.size(); ++i)
        appLog.info(QStringLiteral("   [%1]%2=%3")
                            .arg(i)
                            .arg(QString::fromStdString(fields[i].first), QString::fromStdString(fields[i].second)));
    return true;
}

} // namespace Vornik
