#pragma once

#include "app/Action.h"

#include <QDir>

namespace Zelk::Core::Log {
class ChannelLogger;
}

namespace Vornik {

// Common base of the actions that work on one QLM package: the package file, the
// common options and their parameter log.
class QLMAction : public Action
{
public:
    static constexpr const char* defaultEngineId = "quelm_sse2_blend";

    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;
    // Checks the package file and starts the chosen engine back end.
    bool execute(Services* services) override;

protected:
    virtual void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) = 0;
    // Declares the action's own options, after the common ones.
    virtual void addOptions(QCommandLineParser& parser) = 0;
    // Reads the action's own options once the common fields are filled; the parse result.
    virtual int readOptions(const QCommandLineParser& parser) = 0;

    // The header alone, then each entry after the indent given twice.
    static void logList(const QStringList& list, const QString& header, const QString& indent);

    QString qlmFile;
    QString qlmLibrary;
    QStringList aliases;
    QStringList mdlRootDirs;
    // An empty path: the working folder.
    QDir outputDir;
    QString engineId;
};

} // namespace Vornik
