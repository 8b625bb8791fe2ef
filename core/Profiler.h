#pragma once
// Named spans of elapsed time, reported to a profiler registered as a component.

#include <QObject>

#include <chrono>
#include <string>

namespace Zelk::Core {

// Receives named spans of elapsed time when registered as a component. The program
// registers none, so the hooks below stay inert unless one is added.
class Profiler : public QObject
{
public:
    // Called on the thread that ends the span; must accept any thread.
    virtual void report(const std::string& name, std::chrono::steady_clock::duration elapsed) = 0;
};

// Spans are per thread: a second begin of an open span is ignored, an end without a
// begin reports nothing. The forms without a profiler use the first registered one.
void profileBegin(const char* name);
void profileEnd(const char* name);
void profileBegin(Profiler* profiler, const std::string& name);
void profileEnd(Profiler* profiler, const std::string& name);

} // namespace Zelk::Core
