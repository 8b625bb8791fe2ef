#pragma once
// Names a long render step in the registered progress handler while it runs.

#include <QString>

#include <memory>

namespace Dyx::DataRendering {

// Names a long step (cooking, linking, rendering outputs) in the registered progress handler
// while it runs, with how far it got when the step can tell. Made and ended on any thread: the task is added to the handler and removed
// from it in the main thread, in that order, and stays alive until its removal has run.
// Without a registered handler the handle is inert.
class MainThreadProgressTask
{
public:
    // shareOfRest: the step's share of what is left of the run (Zelk::Core::ProgressTask).
    [[nodiscard]] explicit MainThreadProgressTask(const QString& text, float shareOfRest = 1.0f);
    ~MainThreadProgressTask();
    MainThreadProgressTask(MainThreadProgressTask&&) noexcept;
    MainThreadProgressTask& operator=(MainThreadProgressTask&&) noexcept;
    MainThreadProgressTask(const MainThreadProgressTask&) = delete;
    MainThreadProgressTask& operator=(const MainThreadProgressTask&) = delete;

    // Posts the task's new range 0..total and value done; an inert or ended handle does nothing.
    void setProgress(int done, int total);
    // Posts the removal once; later calls do nothing.
    void end();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Dyx::DataRendering
