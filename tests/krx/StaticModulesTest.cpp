/*
 * Runs the static modules' entries and a plugin library against the process-wide component manager
 * and checks what they register, listen to and withdraw. Expected registrations come from a data
 * file, one row per table position. A recording manager notes each change in the global
 * krxRecordedCalls and passes it on, so the real registry changes too; the tests clear that log
 * before a step they want to inspect. An entry is called with 0 to load and 1 to unload, and
 * unloading goes backwards through the table after the PreUnload callbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KrxModules.h"
#include "krx/services/PluginManager.h"
#include "krx/StaticModules.h"

namespace {

using Zelk::VumoUtils::staticModuleTable;

// A component manager that forwards to the process-wide one and records what it is asked.
struct KrxRecordedCall {
    // One of "register", "unregister", "add" or "remove"; lookups are forwarded without being
    // recorded.
    std::string operation;
    std::string name;
    uint64_t size;
    // All three fields take part in the order, so a set keeps two calls apart that share a name
    // but differ in size.
    bool operator<(const KrxRecordedCall& other) const
    {
        return std::tie(operation, name, size) < std::tie(other.operation, other.name, other.size);
    }
    bool operator==(const KrxRecordedCall&) const = default;
};
// Global because the recording manager consists of plain function pointers, which cannot carry
// state of their own.
std::vector<KrxRecordedCall> krxRecordedCalls;

const IKRXComponentManager* krxReal()
{
    return KRXGetComponentManager();
}

// The functions are given by position, so their order has to match the members of
// IKRXComponentManager. The four that change the registry are noted first and then forwarded.
const IKRXComponentManager krxRecordingManager = {
    [](const char* n, uint64_t s, const void* t) {
        krxRecordedCalls.push_back({"register", n, s});
        krxReal()->registerInterface(n, s, t);
    },
    [](const char* n, uint64_t s) {
        krxRecordedCalls.push_back({"unregister", n, s});
        krxReal()->unregisterInterface(n, s);
    },
    [](const char* n, uint64_t s, void** o) { krxReal()->getInterface(n, s, o); },
    [](const char* n) { return krxReal()->hasInterface(n); },
    [](const char* n, uint64_t s, const void* r) {
        krxRecordedCalls.push_back({"add", n, s});
        krxReal()->addListener(n, s, r);
    },
    [](const char* n, uint64_t s, const void* r) {
        krxRecordedCalls.push_back({"remove", n, s});
        krxReal()->removeListener(n, s, r);
    },
    [](const char* n, uint32_t m, void** o) { return krxReal()->getListeners(n, m, o); },
};

// The calls are kept as sets, so neither the order within a row nor the order in which a module
// registers matters.
struct KrxModuleRow {
    uint32_t position;
    std::set<KrxRecordedCall> registers;
    std::set<KrxRecordedCall> adds;
};

// Splits a comma-separated list of name:size items. "IA:16,IB:8" with "register" gives {register,
// IA, 16} and {register, IB, 8}; an empty text gives an empty set.
std::set<KrxRecordedCall> krxParseItems(const std::string& text, const char* operation)
{
    std::set<KrxRecordedCall> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        // The last colon separates the size, so a name may contain colons itself: "N::IA:24" gives
        // "N::IA" and 24.
        const auto colon = item.rfind(':');
        items.insert({operation, item.substr(0, colon), std::stoull(item.substr(colon + 1))});
    }
    return items;
}

std::map<uint32_t, KrxModuleRow> krxModuleRows()
{
    std::ifstream file(std::string(std::getenv("VORNIK_TEST_DATA_DIR")) + "/krx/static_modules.txt");
    std::map<uint32_t, KrxModuleRow> rows;
    std::string line;
    while (std::getline(file, line)) {
        // Blank lines and lines starting with '#' carry no row.
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream stream(line);
        std::string position, registers, adds;
        std::getline(stream, position, '|');
        std::getline(stream, registers, '|');
        // Without a delimiter this takes the rest of the line. If nothing follows the second bar,
        // `adds` stays empty and the module is expected to add no listeners.
        std::getline(stream, adds);
        const uint32_t index = static_cast<uint32_t>(std::stoul(position));
        rows[index] = {index, krxParseItems(registers, "register"), krxParseItems(adds, "add")};
    }
    return rows;
}

// Copies the calls of one operation and leaves the log as it is, so callers clear it themselves.
// Repeated equal calls merge into one.
std::set<KrxRecordedCall> krxTakeCalls(const char* operation)
{
    std::set<KrxRecordedCall> taken;
    for (const auto& call : krxRecordedCalls)
        if (call.operation == operation)
            taken.insert(call);
    return taken;
}

TEST(KrxStaticModules, RegistrationsMatchTheModuleTable)
{
    const auto rows = krxModuleRows();
    ASSERT_EQ(rows.size(), 38u);
    // The modules built so far; a module that falls out of the table shows here.
    std::vector<uint32_t> positions;
    for (const KRXStaticModule& module : staticModuleTable())
        positions.push_back(module.position);
    EXPECT_EQ(positions, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                                23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}));
    // Starting at 0 with a strict comparison makes 1 the lowest position allowed and rules out
    // duplicates.
    uint32_t previous = 0;
    std::set<std::string> presentNames;
    for (const KRXStaticModule& module : staticModuleTable()) {
        SCOPED_TRACE(module.name);
        EXPECT_GT(module.position, previous); // the full table's order
        previous = module.position;
        // Cleared for each module, so the sets compared below hold the calls of this entry alone.
        krxRecordedCalls.clear();
        module.entry(&krxRecordingManager, 0);
        const KrxModuleRow& row = rows.at(module.position);
        EXPECT_EQ(krxTakeCalls("register"), row.registers);
        EXPECT_EQ(krxTakeCalls("add"), row.adds);
        for (const auto& call : row.registers)
            presentNames.insert(call.name);
    }
    Zelk::VumoUtils::runLoaderEvent(&krxRecordingManager, "VumoLoaderEvent_PostLoad");

    // Interfaces of modules not built read as zero-filled blocks, never as registered.
    for (const auto& [position, row] : rows) {
        for (const auto& call : row.registers) {
            if (presentNames.count(call.name))
                continue;
            SCOPED_TRACE(call.name);
            EXPECT_EQ(krxReal()->hasInterface(call.name.c_str()), 0);
            void* block = nullptr;
            // A block comes back even for a name that is not registered. Its contents are compared
            // as strings of explicit length, so the zero bytes do not end the comparison early.
            krxReal()->getInterface(call.name.c_str(), call.size, &block);
            EXPECT_EQ(std::string(static_cast<char*>(block), call.size), std::string(call.size, '\0'));
        }
    }

    // The event has to run while the interfaces are still registered, so it comes before the first
    // entry is called with 1.
    Zelk::VumoUtils::runLoaderEvent(&krxRecordingManager, "VumoLoaderEvent_PreUnload");
    const auto table = staticModuleTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        SCOPED_TRACE(it->name);
        krxRecordedCalls.clear();
        it->entry(&krxRecordingManager, 1);
        // A module must withdraw exactly what its row says it registered, with the same name and
        // size.
        std::set<KrxRecordedCall> expected;
        for (const auto& call : rows.at(it->position).registers)
            expected.insert({"unregister", call.name, call.size});
        EXPECT_EQ(krxTakeCalls("unregister"), expected);
        for (const auto& call : rows.at(it->position).registers)
            EXPECT_EQ(krxReal()->hasInterface(call.name.c_str()), 0);
    }
}

// Loader-event records and what their callbacks saw.
std::vector<std::string> krxEventLog;

void krxLogEvent(void* tag, const IKRXComponentManager*)
{
    krxEventLog.push_back(static_cast<const char*>(tag));
}

// Adds a record for the event that is being run, to show that a pass does not call records added
// while it is under way.
void krxAddDuringPass(void* tag, const IKRXComponentManager* manager)
{
    krxLogEvent(tag, manager);
    // Static because the record carries only the pointer to this text, and the test reads it after
    // the function has returned.
    static const char late[] = "late";
    const KRXLoaderEventListener record{const_cast<char*>(late), krxLogEvent};
    KRXAddLoaderEventListener(manager, 0, &record);
}

TEST(KrxStaticModules, LoadAndUnloadPasses)
{
    static char a[] = "A", b[] = "B", n[] = "null", pre[] = "pre";
    krxEventLog.clear();
    const KRXLoaderEventListener first{a, krxLogEvent};
    // A record without a callback has to be skipped: its tag "null" must not show up in the log.
    const KRXLoaderEventListener none{n, nullptr};
    const KRXLoaderEventListener adder{b, krxAddDuringPass};
    const KRXLoaderEventListener beforeUnload{pre, krxLogEvent};
    KRXAddLoaderEventListener(krxReal(), 0, &first);
    KRXAddLoaderEventListener(krxReal(), 0, &none);
    KRXAddLoaderEventListener(krxReal(), 0, &adder);
    KRXAddLoaderEventListener(krxReal(), 1, &beforeUnload);
    KRXAddLoaderEventListener(krxReal(), 2, &first); // no such event: nothing added

    const IKRXComponentManager* manager = Zelk::VumoUtils::loadStaticModules();
    EXPECT_EQ(manager, krxReal());
    EXPECT_EQ(krxEventLog, (std::vector<std::string>{"A", "B"}));
    // The record added during the pass was not called and stays.
    std::vector<void*> out(4);
    // The records called in the pass are gone, and so is the one without a callback; of this event
    // only "late" is left.
    ASSERT_EQ(manager->getListeners("VumoLoaderEvent_PostLoad", 4, out.data()), 1u);
    EXPECT_STREQ(static_cast<char*>(static_cast<KRXLoaderEventListener*>(out[0])->userData), "late");
    Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PostLoad");
    EXPECT_EQ(krxEventLog.back(), "late");
    EXPECT_NE(manager->hasInterface("IKRXDataSource"), 0);

    // Unloading: the PreUnload callbacks first, then the entries backwards.
    krxEventLog.clear();
    krxRecordedCalls.clear();
    // Counts the withdrawals recorded up to the moment the callback runs. An answer of "0" proves
    // that no entry has been unloaded before the PreUnload event.
    const KRXLoaderEventListener probe{pre, [](void*, const IKRXComponentManager*) {
                                           krxEventLog.push_back(std::to_string(krxTakeCalls("unregister").size()));
                                       }};
    KRXAddLoaderEventListener(manager, 1, &probe);
    // Unloading through the recording manager captures the withdrawals. The listeners added
    // through the real manager are still found, because lookups are forwarded to it.
    Zelk::VumoUtils::unloadStaticModules(&krxRecordingManager);
    EXPECT_EQ(krxEventLog, (std::vector<std::string>{"pre", "0"})); // nothing unloaded yet
    // Modules withdraw their interfaces from the last position to the first.
    std::map<std::string, uint32_t> positionOf;
    for (const auto& [position, row] : krxModuleRows())
        for (const auto& call : row.registers)
            positionOf[call.name] = position;
    std::vector<uint32_t> positions;
    for (const auto& call : krxRecordedCalls)
        if (call.operation == "unregister")
            positions.push_back(positionOf.at(call.name));
    // Without this check an empty list would count as sorted, and back() below needs at least one
    // element.
    ASSERT_FALSE(positions.empty());
    // Read from the back the positions must not fall. Equal neighbours are allowed, since one
    // module may withdraw several interfaces, as in 38, 37, 37, 1.
    EXPECT_TRUE(std::is_sorted(positions.rbegin(), positions.rend()));
    EXPECT_EQ(positions.back(), 1u);
    EXPECT_EQ(manager->getListeners("VumoLoaderEvent_PreUnload", 0, nullptr), 0u);
}

class KrxPlugins : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxPluginManagerModuleEntry(manager, 0);
        krxRequest(manager, "IKRXPluginManager", sizeof(IKRXPluginManager), &plugins);
    }
    void TearDown() override
    {
        krxPluginManagerModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }
    // The test plugin's interface is a block of two 64-bit words, 16 bytes. Word 0 counts the
    // loads and is read afresh on each call.
    uint64_t registeredLoads()
    {
        uint64_t* counts = nullptr;
        krxRequest(manager, "IKRXTestPlugin", 16, &counts);
        return counts[0];
    }
    IKRXPluginManager* plugins = nullptr;
};

TEST_F(KrxPlugins, LoadByFullNameOrWithoutSuffix)
{
    const std::string path = KRX_TEST_PLUGIN;
    ASSERT_EQ(path.substr(path.size() - 3), ".so");
    const std::string bare = path.substr(0, path.size() - 3);

    plugins->loadPlugin(manager, path.c_str()); // first pattern
    EXPECT_NE(manager->hasInterface("IKRXTestPlugin"), 0);
    // The count is compared with its earlier value and not with a fixed number, so only the second
    // load matters.
    const uint64_t before = registeredLoads();
    plugins->loadPlugin(manager, bare.c_str()); // found on the second pattern: entry runs again
    EXPECT_EQ(registeredLoads(), before + 1);

    // One unload by the short name is enough to withdraw the interface, although the library was
    // loaded twice.
    EXPECT_NE(plugins->unloadPlugin(manager, bare.c_str()), 0);
    EXPECT_EQ(manager->hasInterface("IKRXTestPlugin"), 0);
    std::vector<void*> out(8);
    const uint32_t unloads = manager->getListeners("IKRXTestPlugin.unloaded", 8, out.data());
    ASSERT_EQ(unloads, 1u);
    EXPECT_EQ(static_cast<uint64_t*>(out[0])[1], 1u); // phase 1 ran once
    // Takes the first remaining record and removes it until none is left, because the registry is
    // shared by the whole process and would carry it into later tests.
    while (manager->getListeners("IKRXTestPlugin.unloaded", 1, out.data()))
        manager->removeListener("IKRXTestPlugin.unloaded", 16, out[0]);

    // Missing libraries: nothing is called, unload answers 0.
    plugins->loadPlugin(manager, "/nonexistent/libnothing");
    EXPECT_EQ(plugins->unloadPlugin(manager, "/nonexistent/libnothing"), 0);
    EXPECT_EQ(plugins->unloadPlugin(manager, nullptr), 0);
}

} // namespace
