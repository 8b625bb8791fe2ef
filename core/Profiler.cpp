/*
 * Keeps the start time of each open span in a table per thread, keyed by profiler and then by
 * name. The forms without a profiler look one up and pass on to the others, doing nothing when
 * there is none.
 */
#include "core/Profiler.h"

#include "core/components/ComponentsTable.h"

#include <map>

namespace Zelk::Core {
namespace {

using Spans = std::map<std::string, std::chrono::steady_clock::time_point>;

std::map<const Profiler*, Spans>& openSpans()
{
    // Thread-local, so no lock is needed; a span has to end on the thread that began it.
    thread_local std::map<const Profiler*, Spans> spans;
    return spans;
}

} // namespace

void profileBegin(const char* name)
{
    if (!name)
        return;
    const QSharedPointer<Profiler> profiler = ComponentsTable::get<Profiler>();
    if (profiler)
        profileBegin(profiler.data(), std::string(name));
}

void profileEnd(const char* name)
{
    if (!name)
        return;
    const QSharedPointer<Profiler> profiler = ComponentsTable::get<Profiler>();
    if (profiler)
        profileEnd(profiler.data(), std::string(name));
}

void profileBegin(Profiler* profiler, const std::string& name)
{
    // try_emplace keeps the first start time of a span that is already open.
    openSpans()[profiler].try_emplace(name, std::chrono::steady_clock::now());
}

void profileEnd(Profiler* profiler, const std::string& name)
{
    Spans& spans = openSpans()[profiler];
    const auto open = spans.find(name);
    if (open == spans.end())
        return;
    profiler->report(name, std::chrono::steady_clock::now() - open->second);
    spans.erase(open);
}

} // namespace Zelk::Core
