// mdl-module-dump [--mdl-root-dir DIR]... --module-path ::a::b (--od FOLDER | --stdout)
// Starts the MDL SDK component with the dump target (the folder, or "<stdout>") and loads the
// module: the component describes every module the module manager adds on the way. Exit 0
// when the module loaded, exit 1 with one error line otherwise.
#include "core/components/ComponentsTable.h"
#include "mdl/wrapper/context/Component.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QDir>

#include <iostream>
#include <list>
#include <memory>
#include <string>

namespace {

constexpr const char* usageText =
    "usage: mdl-module-dump [--mdl-root-dir DIR]... --module-path ::a::b (--od FOLDER | --stdout)\n";

struct Options
{
    std::list<std::string> rootDirs;
    std::string modulePath;
    std::string dumpTarget;
};

int fail(const std::string& message)
{
    std::cerr << "mdl-module-dump: " << message << std::endl;
    return 1;
}

// Empty error text when the arguments are complete.
std::string parseOptions(const QStringList& arguments, Options& options)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == QLatin1String("--stdout")) {
            options.dumpTarget = "<stdout>";
        } else if (option == QLatin1String("--mdl-root-dir") && hasValue) {
            options.rootDirs.push_back(QDir::cleanPath(QDir(arguments[++i]).absolutePath()).toStdString());
        } else if (option == QLatin1String("--module-path") && hasValue) {
            options.modulePath = arguments[++i].toStdString();
        } else if (option == QLatin1String("--od") && hasValue) {
            options.dumpTarget = arguments[++i].toStdString();
        } else {
            return "unknown option or missing value: " + option.toStdString();
        }
    }
    if (options.modulePath.empty())
        return "--module-path is required";
    if (options.dumpTarget.empty())
        return "--od FOLDER or --stdout is required";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    QCoreApplication application(argc, argv);
    Options options;
    if (const std::string error = parseOptions(QCoreApplication::arguments(), options); !error.empty())
        return fail(error);

    // The runtime the build puts in bin/plugins/mdl; the tools live in bin/tools.
    Dyx::Editor::Components::IRay::Component::Settings settings;
    if (!options.rootDirs.empty())
        settings.mdlPath = options.rootDirs.front();
    settings.dumpTarget = options.dumpTarget;
    settings.sdkLibraryPath =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../plugins/mdl/libmdl_sdk.so")).toStdString();
    settings.plugins = {0};
    const auto component = std::make_unique<Dyx::Editor::Components::IRay::Component>(settings);

    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    Zelk::IRay::Context* context = manager ? manager->getContext() : nullptr;
    const std::shared_ptr<Zelk::IRay::MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!modules)
        return fail("the MDL runtime did not start");
    // A root the runtime refuses is named in the log; the module's lookup below says the rest.
    for (const std::string& refusal : modules->addSearchPaths(options.rootDirs))
        context->log(refusal, 1);
    if (!modules->getModule(Zelk::IRay::toDBName(options.modulePath)))
        return fail("module not loaded: " + options.modulePath);
    return 0;
}
