#pragma once
// The base of the actions on one QLM package: its options and the set-up before the action's work.

#include "app/Action.h"
#include "core/urls/UrlAliases.h"
#include "control/qlm/packages/PackageDependencyRef.h"

#include <QDir>
#include <QList>

namespace Zelk::Core::Log {
class ChannelLogger;
}
namespace Zelk::IRay {
class Context;
}

namespace Vornik {

// Common base of the actions that work on one QLM package: the package file, the
// common options and their parameter log, and the frame of execute that prepares the
// MDL runtime, the URL aliases and the engine back end and loads the package with its
// dependencies before the action's own work.
class QLMAction : public Action
{
public:
    static constexpr const char* defaultEngineId = "quelm_sse2_blend";

    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;
    // The result of executeOnPackages, or false when the frame stops before it.
    bool execute(Services* services) override;
    QString outputFolder() const override { return outputDir.absolutePath(); }

    // Each definition "<alias>://<folder>" as UTF-8; a later one replaces an earlier alias.
    static void addAliases(Zelk::Core::UrlAliases& table, const QStringList& definitions);

protected:
    virtual void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) = 0;
    // The action's own work, once the package and its dependencies are open; packages
    // holds the records of the requested file only.
    [[nodiscard]] virtual bool executeOnPackages(Services* services, Zelk::IRay::Context*& context,
                                                 const Zelk::Core::Log::ChannelLogger& channel,
                                                 const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages) = 0;
    // Declares the action's own options, after the common ones.
    virtual void addOptions(QCommandLineParser& parser) = 0;
    // Reads the action's own options once the common fields are filled; the parse result.
    virtual int readOptions(const QCommandLineParser& parser) = 0;

    // False for an empty record and for a package no longer in the data tree.
    static bool isLive(const Zelk::QLMDataControl::PackageDependencyRef& package);
    // The header alone, then each entry after the indent given twice.
    static void logList(const QStringList& list, const QString& header, const QString& indent);

    QString qlmFile;
    QString qlmLibrary;
    QStringList aliases;
    QStringList mdlRootDirs;
    // An empty path: the working folder.
    QDir outputDir;
    QString engineId;
    // Filled by execute: the library folder as "qlm", then the user's aliases.
    Zelk::Core::UrlAliases urlAliases;
};

} // namespace Vornik
