#pragma once
// The command table: reads the top-level command line and runs the action it names.

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace Vornik {

class Action;
class Services;

// Knows the actions by name, reads the top-level command line, hands the rest of it to
// the chosen action and runs that action.
class ActionManager
{
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // The full argument list, program name first. Returns an Action::ParseResult:
    // the chosen action's own result, or the top level's.
    int parse(const QStringList& arguments);
    void logParameters();
    // 0 when the chosen action succeeded, else 1.
    int run(Services* services);

    // Value of "sdk-library", empty when absent.
    const QString& sdkLibraryPath() const { return sdkLibrary; }
    // Whether the chosen action needs no service but the MDL runtime.
    bool usesMdlRuntimeOnly() const;
    // Whether the chosen action, as given, runs with no service, the MDL runtime not started.
    bool startsNoServices() const;

private:
    void registerAction(Action* action);
    // The usage line, each action with its description, the help and version options.
    void printTopLevelHelp(const QCommandLineParser& parser) const;
    // Why the MDL runtime is missing, for the line of an action that did not run.
    QString runtimeFailure() const;

    QString sdkLibrary;
    QMap<QString, QSharedPointer<Action>> actions;
    QSharedPointer<Action> currentAction;
};

} // namespace Vornik
