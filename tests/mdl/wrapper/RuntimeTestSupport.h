#pragma once
// What the wrapper's tests share: the MDL runtime started from the build, its log recorded.

#include "mdl/wrapper/context/MDLLogMgr.h"

#include <gtest/gtest.h>

#include <memory>

#include <mutex>
#include <string>
#include <vector>

namespace Zelk::IRay {
class Context;
class Definition;
class IRayContext;
class IRayMgr;
} // namespace Zelk::IRay

namespace VornikTest {

// Folder of the MDL runtime library that the build puts beside the program.
std::string runtimeFolder();

struct MdlLogEntry
{
    std::string text;
    std::string category;
    int severity;

    bool operator==(const MdlLogEntry&) const = default;
};

void PrintTo(const MdlLogEntry& entry, std::ostream* out);

// Keeps what the MDL logger delivers; the runtime may log from its own threads.
class RecordingDelegate : public Zelk::IRay::MDLLogMgr::Delegate
{
public:
    void message(const char* text, const char* category, int severity) override;
    std::vector<MdlLogEntry> entries() const;
    std::vector<std::string> texts() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<MdlLogEntry> recorded;
};

// The wrapper the loaded modules keep for a function or material definition's database name;
// empty when no loaded module has it.
std::shared_ptr<Zelk::IRay::Definition> loadedDefinition(Zelk::IRay::Context* context, const std::string& dbName);

// The runtime loaded from the build with its image plug-in and started, for the tests that
// work on its database.
class StartedWrapperRuntime
{
public:
    StartedWrapperRuntime();
    ~StartedWrapperRuntime();
    bool started() const;
    Zelk::IRay::IRayContext* context() const;

    std::shared_ptr<RecordingDelegate> log = std::make_shared<RecordingDelegate>();

private:
    std::unique_ptr<Zelk::IRay::IRayMgr> manager;
};

// One started runtime shared by the tests of a suite; Suite is the fixture itself.
template<class Suite>
class SuiteRuntimeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { runtime = std::make_unique<StartedWrapperRuntime>(); }
    static void TearDownTestSuite() { runtime.reset(); }

    static inline std::unique_ptr<StartedWrapperRuntime> runtime;
};

// The database names of a list of definitions, "<empty>" for a missing one.
template <typename List>
std::vector<std::string> namesOf(const List& definitions)
{
    std::vector<std::string> names;
    for (const auto& definition : definitions)
        names.push_back(definition ? definition->getDBName() : "<empty>");
    return names;
}

} // namespace VornikTest
