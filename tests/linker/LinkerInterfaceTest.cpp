/*
 * Exercises the linker's Api calls through a real context and handle, and looks into the core
 * behind the handle where a result code would not show enough. The fixture stores the address of
 * its LinkerCallbackLog as the handle's user data, which is how the free callback functions find
 * the running test. Assemblies are built in memory from a GraphSpec, added from memory, files or
 * archives, and then linked. Anything read through core() has to be read after an input and before
 * link(), because the link ends the handle's linker. The last test bypasses the handle and feeds
 * damaged assemblies straight to a LinkerCore.
 */
#include "linker/api/ApiHandle.h"
#include "linker/api/LinkerApi.h"
#include "linker/core/AssemblyValidation.h"
#include "linker/core/LinkerCore.h"
#include "support/LinkerAssemblies.h"

#include "tests/package/io/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <map>
#include <set>

#include <unistd.h>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

using namespace Dyx::Linker;
using namespace LinkerTest;

// What the callbacks of one handle saw.
struct LinkerCallbackLog
{
    std::vector<std::pair<unsigned, std::string>> messages;
    // Kind, old uid, new uid; the collision test sees kind 0 for outputs and 1 for inputs.
    std::vector<std::tuple<unsigned, unsigned, unsigned>> collisions;
    // The archive callbacks share this one list, so a test can check the order between
    // descriptions, assemblies and resources as well as their content.
    std::vector<std::string> events;
};

namespace {

// Turns the handle's 64-bit user data back into the log pointer the fixture stored there. The
// callbacks dereference the result unchecked, so the user data must be set before a call that can
// report something.
LinkerCallbackLog* seenOf(Api::ApiHandle* handle)
{
    uint64_t value = 0;
    Api::getUserData(handle, &value);
    return reinterpret_cast<LinkerCallbackLog*>(value);
}

// Keeps the low byte of each UTF-16 unit up to the terminating zero, which is exact for the ASCII
// names used here and lossy for others. The pointer must not be null.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

void onMessage(Api::ApiHandle* handle, unsigned severity, const char* text)
{
    // The pair holds a std::string, so the text is copied and stays readable after the callback
    // has returned.
    seenOf(handle)->messages.emplace_back(severity, text);
}

int onCollision(Api::ApiHandle* handle, unsigned kind, unsigned oldUid, unsigned newUid)
{
    seenOf(handle)->collisions.emplace_back(kind, oldUid, newUid);
    // With this answer the renaming goes ahead and no message is queued, as the collision test
    // checks.
    return 0;
}

void onDescription(Api::ApiHandle* handle, const char16_t* name, const char* text)
{
    seenOf(handle)->events.push_back("xml " + narrow(name) + " " + text);
}

// Logs the size but not the bytes: member a.qlmasm of 120 bytes would read "assembly a 120".
void onAssembly(Api::ApiHandle* handle, const char16_t* name, const void*, size_t size)
{
    seenOf(handle)->events.push_back("assembly " + narrow(name) + " " + std::to_string(size));
}

void onResource(Api::ApiHandle* handle, const char16_t* name, const void*, size_t size)
{
    seenOf(handle)->events.push_back("resource " + narrow(name) + " " + std::to_string(size));
}

// Differs from onResource in the logged prefix alone, so the log tells which of the two slots the
// linker called.
void onResourcePath(Api::ApiHandle* handle, const char16_t* name, const void*, size_t size)
{
    seenOf(handle)->events.push_back("path " + narrow(name) + " " + std::to_string(size));
}

} // namespace

// Gives each test a fresh context and handle with the message callback installed. Further
// callbacks are set by the tests that need them, so the default is that collisions and archive
// members go unreported.
class LinkerInterface : public ::testing::Test
{
protected:
    // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor; a failed setup is reported, but the test body still runs.
    LinkerInterface()
    {
        EXPECT_EQ(Api::createContext(&context, 0x10003, 0x13), Api::Success);
        EXPECT_EQ(Api::setCallback(context, Api::MessageSlot, reinterpret_cast<Api::AnyCallback>(&onMessage)),
                  Api::Success);
        EXPECT_EQ(Api::createHandle(&handle, context), Api::Success);
        // Must happen before the first input or link, since onMessage follows this pointer.
        Api::setUserData(handle, reinterpret_cast<uint64_t>(&seen));
    }
    ~LinkerInterface() override
    {
        // The handle was created from the context, so it is released first. The log is a member
        // and is still alive while both calls run.
        Api::releaseHandle(handle);
        Api::releaseContext(context);
    }

    int addMemory(const std::string& bytes, uint32_t tag = 1)
    {
        // The input points into this copy, not into the caller's string, which may be a temporary.
        // A std::list leaves its elements in place when it grows; in a vector, short strings would
        // move and take their characters along.
        kept.push_back(bytes);
        const Api::Input input{Api::InputMemory, kept.back().data(), kept.back().size(), tag};
        return Api::addInput(handle, &input);
    }
    int link()
    {
        // Both outputs start with values a link would not give, a non-null pointer and 99, so a
        // test that expects null and 0 proves that the call wrote them.
        const void* data = &data;
        size_t size = 99;
        const int result = Api::link(handle, &data, &size);
        linkedData = data;
        linkedSize = size;
        return result;
    }
    // Dereferences the handle's linker, which is null until an input has got past the argument
    // checks and null again after a link. An input refused for its content still leaves a linker
    // to look at.
    Detail::LinkerCore& core() { return handle->linker()->core; }

    Api::LinkerContext* context = nullptr;
    Api::ApiHandle* handle = nullptr;
    LinkerCallbackLog seen;
    std::list<std::string> kept;
    // Overwritten by each link(), also by one that fails, so a test that wants to keep the bytes
    // has to copy them.
    const void* linkedData = nullptr;
    size_t linkedSize = 0;
};

TEST_F(LinkerInterface, ArgumentChecksAndVersions)
{
    EXPECT_EQ(Api::createContext(nullptr, 0x20000, 0x13), Api::InvalidArgument) << "the pointer is checked first";
    // 0x1FFFF and 0x20000 sit on either side of the limit: the last accepted version and the first
    // one that is too new.
    for (const auto& [version, expected] :
         std::vector<std::pair<uint32_t, int>>{{0x10003, 0}, {0x1FFFF, 0}, {0x20000, Api::ApiVersionTooNew}}) {
        Api::LinkerContext* other = nullptr;
        EXPECT_EQ(Api::createContext(&other, version, 0x13), expected) << std::hex << version;
        Api::releaseContext(other);
    }
    for (uint32_t platform : {0u, 0x06u, 0x1Cu, 0xFFFFFFFFu}) {
        Api::LinkerContext* other = nullptr;
        EXPECT_EQ(Api::createContext(&other, 0x10003, platform), Api::InvalidArgument) << std::hex << platform;
        EXPECT_EQ(other, nullptr);
    }
    // The indices lie just outside the ranges: the archive test uses slot 6, and option 4 is read
    // below.
    for (int slot : {-1, 7})
        EXPECT_EQ(Api::setCallback(context, slot, nullptr), Api::InvalidArgument) << slot;
    for (int index : {-1, 5})
        EXPECT_EQ(Api::setOption(context, index, 1), Api::InvalidArgument) << index;
    EXPECT_EQ(context->options[4], 0x10000u) << "defaults of options 1 to 4";
    EXPECT_EQ(context->options[3], 255u);
    // Pointer and size are in order here, so it is the input kind 3 that gets refused.
    const Api::Input badKind{3, "x", 1, 0};
    EXPECT_EQ(Api::addInput(handle, &badKind), Api::InvalidArgument);
    EXPECT_EQ(Api::addInputMemory(handle, nullptr, 4), Api::InvalidArgument);
    EXPECT_EQ(handle->linker(), nullptr) << "a refused argument creates no linker";

    Api::VersionInfo version{};
    // A null pointer must be tolerated; the check is that the call returns.
    Api::getVersion(nullptr);
    Api::getVersion(&version);
    EXPECT_EQ(std::tie(version.major, version.minor, version.patch, version.build),
              std::make_tuple(9u, 2u, 4u, 0xB659A815u));
}

TEST_F(LinkerInterface, LinkWithoutInputAndOutputMapBeforeALink)
{
    // Starts as a non-null pointer so that the null expected below must have been written by the
    // refused call. The size and the last argument may be null.
    const void* map = &map;
    EXPECT_EQ(Api::getOutputMap(handle, &map, nullptr, nullptr), Api::NoLinkedBuffer);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(link(), Api::NothingToLink);
    EXPECT_EQ(linkedData, nullptr);
    EXPECT_EQ(linkedSize, 0u);
    // Starts at -1 to show that the call writes 0 when no assembly has been added, and that this
    // counts as a success.
    int32_t version = -1;
    EXPECT_EQ(Api::getAssemblyVersion(handle, &version), Api::Success);
    EXPECT_EQ(version, 0);
}

TEST_F(LinkerInterface, RefusedInputsReportTheirReasonAtTheNextLink)
{
    EXPECT_EQ(addMemory("Q"), Api::InputRefused) << "one byte goes to the assembly reader";
    EXPECT_EQ(addMemory(std::string("7z")), Api::ArchiveFailed) << "\"7z\" is taken for an archive";
    EXPECT_EQ(Api::addInputFile(handle, ""), Api::FileNotOpened);
    EXPECT_EQ(Api::addInputFile(handle, "/nonexistent/graph.qlmasm"), Api::FileNotOpened);
    // LinkFailed and not NothingToLink: the refused inputs have already created a linker, and
    // their errors make the link fail.
    EXPECT_EQ(link(), Api::LinkFailed);
    // At least one, because the later refusals may add messages of their own. The first must
    // belong to the "Q" input, as messages arrive in the order they were queued.
    ASSERT_GE(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], (std::pair<unsigned, std::string>{2, "L1001 Truncated assembly file."}));
}

TEST_F(LinkerInterface, DamagedAssembliesAreRefusedBeforeTheirUidsCount)
{
    struct Case
    {
        const char* name;
        GraphSpec graph;
        const char* finding;
    };
    // The GraphSpec arguments are output uids, inputs, node kinds and the node behind each output.
    // The first case has two nodes, 0 and 1, and an output that names node 2; the second has a
    // node of kind 46.
    const Case cases[] = {
        {"output names a node past the list", GraphSpec({500}, {}, {2, 12}, {2}), "names node 2 of 2"},
        {"unknown node kind", GraphSpec({500}, {}, {2, 46}, {0}), "unknown kind 46"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addMemory(assemblyBytes(c.graph)), Api::InputRefused) << c.name;
        // A refused graph must leave neither a definition nor its uid behind, or the sound
        // assembly below would find 500 already taken.
        EXPECT_TRUE(core().graphs().definitions.empty()) << c.name;
        EXPECT_TRUE(core().outputUids().empty()) << c.name;
        // Messages pile up in the same core from case to case, so the last entry is the one of
        // this case.
        const auto& last = core().settings().messages().entries().back();
        EXPECT_EQ(last.code, 1004) << c.name;
        EXPECT_NE(last.text.find(c.finding), std::string::npos) << c.name << ": " << last.text;
    }
    // A sound assembly still joins after the refusals.
    EXPECT_EQ(addMemory(assemblyBytes(GraphSpec({500}, {}, {2, 12}, {1}))), Api::Success);
    // Exactly 500: had a refused graph claimed that uid, the sound one would have been renamed to
    // 501.
    EXPECT_EQ(core().outputUids(), std::set<uint32_t>{500});
}

TEST_F(LinkerInterface, UidCollisionsAreRenamedAboveTheLargestUid)
{
    // Installed before the first add, because the first graph already collides with itself over
    // its second 500.
    ASSERT_EQ(Api::setCallback(context, Api::CollisionSlot, reinterpret_cast<Api::AnyCallback>(&onCollision)),
              Api::Success);
    // The first add turns the repeated 500 into 502, one above the largest output uid, 501. The
    // second add finds its three outputs taken and gets 503, 504 and 505. Inputs are counted apart
    // from outputs: 600 becomes 0x80000010, the two reserved ones 0x80000011 and 0x80000012.
    const std::string graph = assemblyBytes(GraphSpec({500, 501, 500}, {{0, 600}, {0, 0x80000000}, {0, 0x80000001}}));
    ASSERT_EQ(addMemory(graph), Api::Success);
    ASSERT_EQ(addMemory(graph), Api::Success);
    const auto& definitions = core().graphs().definitions;
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions.front()->definition.outputs, (std::vector<uint32_t>{500, 501, 502}))
        << "a uid named twice in one graph is renamed too";
    EXPECT_EQ(definitions.back()->definition.outputs, (std::vector<uint32_t>{503, 504, 505}));
    std::vector<uint32_t> inputs;
    for (const auto& input : definitions.back()->definition.inputs)
        inputs.push_back(input.uid);
    EXPECT_EQ(inputs, (std::vector<uint32_t>{0x80000010, 0x80000011, 0x80000012}))
        << "new input uids skip the reserved range";
    // Maps each new uid to the reserved uid it shares. 600 is missing because it was renamed as an
    // ordinary input, not shared.
    EXPECT_EQ(core().inputAliases(), (std::map<uint32_t, uint32_t>{{0x80000011, 0x80000000}, {0x80000012, 0x80000001}}));
    EXPECT_EQ(core().boundInputs(), (std::set<uint32_t>{0x80000011, 0x80000012}));
    // Keyed by the uid as the assembly wrote it, so a lookup goes from old to new.
    EXPECT_EQ(definitions.back()->definition.inputRenames.at(600), 0x80000010u);
    using Report = std::tuple<unsigned, unsigned, unsigned>;
    // One report comes from the first add and four from the second, outputs before inputs within
    // an assembly.
    EXPECT_EQ(seen.collisions, (std::vector<Report>{{0, 500, 502}, {0, 500, 503}, {0, 501, 504}, {0, 500, 505},
                                                   {1, 600, 0x80000010}}))
        << "shared reserved inputs are not reported";
    EXPECT_TRUE(core().settings().messages().empty()) << "a taken report leaves no message";
}

TEST_F(LinkerInterface, UnreportedCollisionsLeaveMessages)
{
    // Option 3 is 255 by default, which makes a second graph share reserved inputs. With 0 they
    // are treated as ordinary collisions, and as no collision callback is set, both collisions end
    // up as messages.
    ASSERT_EQ(Api::setOption(context, 3, 0), Api::Success);
    const std::string graph = assemblyBytes(GraphSpec({500}, {{0, 0x80000000}}));
    ASSERT_EQ(addMemory(graph), Api::Success);
    ASSERT_EQ(addMemory(graph), Api::Success);
    EXPECT_TRUE(core().inputAliases().empty()) << "option 3 clear: the reserved input is not shared";
    std::vector<std::tuple<int32_t, int32_t, std::string>> messages;
    // Read from the core before a link, as the linker and its messages are gone afterwards.
    for (const auto& m : core().settings().messages().entries())
        messages.emplace_back(m.severity, m.code, m.text);
    EXPECT_EQ(messages, (std::vector<std::tuple<int32_t, int32_t, std::string>>{
                            {0, 12290, "not handled output UID collision"},
                            {1, 12291, "not handled input UID collision"}}));
}

TEST_F(LinkerInterface, LinkRefusesInputsTheInputBlockCannotHold)
{
    // "$time" is the one float of class 0: declared as an integer, the engine would refuse the
    // buffer, so the link does, in the engine's words.
    ASSERT_EQ(addMemory(assemblyBytes(GraphSpec({5}, {{4, 0x80000000}}, {12, 12}, {1}))), Api::Success);
    // The add accepted this assembly, so the input block is checked during the link and the error
    // does not show earlier.
    EXPECT_EQ(link(), Api::LinkFailed);
    EXPECT_EQ(linkedData, nullptr);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].second,
              "L1004 Corrupt assembly file: input 0x80000000 at slot 0 (1 words) lies outside the input block.");
}

TEST_F(LinkerInterface, LinkFailsLoudlyOnNodeDataItCannotTrust)
{
    // The blend node's parameters run into the next node's header: its node reference
    // names no node of the graph.
    ASSERT_EQ(addMemory(assemblyBytes(GraphSpec({500}, {{0, 600}}))), Api::Success);
    int32_t version = 0;
    // Asked before the link, while the handle still has a linker to take the version from.
    ASSERT_EQ(Api::getAssemblyVersion(handle, &version), Api::Success);
    EXPECT_EQ(version, 9);
    EXPECT_EQ(link(), Api::LinkFailed);
    EXPECT_EQ(linkedData, nullptr) << "no buffer that pretends";
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].first, 2u);
    // rfind with position 0 tests for a prefix: the text must begin with the node and its kind,
    // while the rest is left open.
    EXPECT_EQ(seen.messages[0].second.rfind("L1004 Corrupt assembly file: node 0 (kind 2)", 0), 0u)
        << seen.messages[0].second;
    EXPECT_EQ(handle->linker(), nullptr) << "the link ends the linker";
    const void* map = nullptr;
    EXPECT_EQ(Api::getOutputMap(handle, &map, nullptr, nullptr), Api::NoLinkedBuffer);
    // After a failed link the handle is back to having no input, so linking again does not repeat
    // the failure.
    EXPECT_EQ(link(), Api::NothingToLink);
}

TEST_F(LinkerInterface, LinksAFunctionFreeGraphAndItsOutputMap)
{
    // One uniform colour node whose gray value is the input's default word.
    ASSERT_EQ(addMemory(assemblyBytes(GraphSpec({500}, {{0, 600}}, {12}))), Api::Success);
    EXPECT_EQ(link(), Api::Success);
    ASSERT_NE(linkedData, nullptr);
    EXPECT_GT(linkedSize, 56u);
    EXPECT_TRUE(seen.messages.empty());
    const void* map = nullptr;
    size_t mapSize = 0;
    EXPECT_EQ(Api::getOutputMap(handle, &map, &mapSize, nullptr), Api::Success);
    EXPECT_NE(map, nullptr);
    EXPECT_GT(mapSize, 0u);
}

TEST_F(LinkerInterface, LinkedBytesAreHandedOverOnceAndTheOutputMapStays)
{
    void* taken = nullptr;
    size_t takenSize = 0;
    EXPECT_EQ(Api::takeLinked(handle, &taken, &takenSize), Api::NothingToLink);
    ASSERT_EQ(addMemory(assemblyBytes(GraphSpec({500}, {{0, 600}}, {12}))), Api::Success);
    ASSERT_EQ(link(), Api::Success);
    // Copied before the handover, because afterwards the bytes belong to the taker and linkedData
    // should not be relied on.
    const std::string linked(static_cast<const char*>(linkedData), linkedSize);
    ASSERT_EQ(Api::takeLinked(handle, &taken, &takenSize), Api::Success);
    ASSERT_EQ(takenSize, linked.size());
    EXPECT_EQ(std::string(static_cast<const char*>(taken), takenSize), linked);
    // Zeros up to the next multiple of 16 come with the block.
    for (size_t i = takenSize; i % 16 != 0; ++i)
        EXPECT_EQ(static_cast<const char*>(taken)[i], 0) << i;
    void* again = nullptr;
    EXPECT_EQ(Api::takeLinked(handle, &again, &takenSize), Api::NothingToLink);
    const void* map = nullptr;
    size_t mapSize = 0;
    EXPECT_EQ(Api::getOutputMap(handle, &map, &mapSize, nullptr), Api::Success);
    EXPECT_GT(mapSize, 0u);
    // The taken block is the caller's to give back; releasing the handle in the fixture is a
    // separate matter.
    Api::releaseLinked(taken);
}

TEST_F(LinkerInterface, FileInputsAreReadOnceAndKeptUntilTheLink)
{
    // The process id keeps test processes that run at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vornik_linker_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "graph.qlmasm").string();
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the linker opens it.
    std::ofstream(path, std::ios::binary) << assemblyBytes(GraphSpec({500}, {}));
    const std::string empty = (dir / "empty.qlmasm").string();
    std::ofstream(empty, std::ios::binary).flush();

    EXPECT_EQ(Api::addInputFile(handle, path.c_str()), Api::Success);
    // With the file gone, the second add can succeed only from bytes kept since the first.
    std::filesystem::remove(path);
    EXPECT_EQ(Api::addInputFile(handle, path.c_str()), Api::Success) << "the stored bytes are used again";
    EXPECT_EQ(core().graphs().definitions.size(), 2u);
    EXPECT_EQ(Api::addInputFile(handle, empty.c_str()), Api::InputRefused) << "an empty file is a truncated assembly";

    // The same path now holds uid 700 instead of 500, so the outputs show which bytes an add has
    // used.
    std::ofstream(path, std::ios::binary) << assemblyBytes(GraphSpec({700}, {}));
    std::u16string wide;
    for (char c : path)
        wide += char16_t(c);
    EXPECT_EQ(Api::addInputFileW(handle, wide.c_str()), Api::Success) << "a wide path never shares the narrow key";
    EXPECT_EQ(core().graphs().definitions.back()->definition.outputs, std::vector<uint32_t>{700});
    // The result does not matter here; the link is run to empty the store of file contents.
    link();
    std::filesystem::remove(path);
    EXPECT_EQ(Api::addInputFile(handle, path.c_str()), Api::FileNotOpened) << "the link emptied the store";
    std::filesystem::remove_all(dir);
}

TEST_F(LinkerInterface, ArchiveMembersGoToTheCoreAndToTheHost)
{
    ASSERT_EQ(Api::setCallback(context, Api::DescriptionSlot, reinterpret_cast<Api::AnyCallback>(&onDescription)),
              Api::Success);
    ASSERT_EQ(Api::setCallback(context, Api::AssemblySlot, reinterpret_cast<Api::AnyCallback>(&onAssembly)),
              Api::Success);
    ASSERT_EQ(Api::setCallback(context, Api::ResourceSlot, reinterpret_cast<Api::AnyCallback>(&onResource)),
              Api::Success);
    const std::string assembly = assemblyBytes(GraphSpec({500}, {}));
    // Members under assemblies/content/0000/ are passed on by extension: an assembly or a
    // description under its name without extension, the others as resources with theirs.
    // other/skipped.qlmasm is outside that directory, so its invalid content is not read.
    const QByteArray archive = VornikTest::write7z({
        {"assemblies/content/0000/a.qlmasm", QByteArray(assembly.data(), qsizetype(assembly.size()))},
        {"assemblies/content/0000/a.xml", "<graph/>"},
        {"assemblies/content/0000/tex/b.png", "PNG!"},
        {"assemblies/content/0000/empty.bin", ""},
        {"assemblies/content/0000/C.QLMASM", "xyz"},
        {"other/skipped.qlmasm", "xyz"},
    });
    EXPECT_EQ(addMemory(archive.toStdString()), Api::Success);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"assembly a " + std::to_string(assembly.size()),
                                                     "xml a <graph/>", "resource b.png 4", "resource C.QLMASM 3"}))
        << "upper-case .QLMASM is a resource; an empty resource calls nothing";
    EXPECT_EQ(core().graphs().definitions.size(), 1u);
    EXPECT_EQ(core().graphs().definitions.front()->tag, 1u);

    // Without this, index 2 below would still find the event of the first pass.
    seen.events.clear();
    ASSERT_EQ(Api::setCallback(context, Api::ResourcePathSlot, reinterpret_cast<Api::AnyCallback>(&onResourcePath)),
              Api::Success);
    EXPECT_EQ(addMemory(archive.toStdString()), Api::Success);
    EXPECT_EQ(seen.events[2], "path tex/b.png 4") << "slot 6 takes precedence over slot 5";

    seen.events.clear();
    // assemblies/a.xml shows that the assemblies directory alone is not enough; the member has to
    // lie under content/0000.
    const QByteArray outside = VornikTest::write7z({{"other/a.qlmasm", "x"}, {"assemblies/a.xml", "y"}});
    EXPECT_EQ(addMemory(outside.toStdString()), Api::ArchiveWithoutAssembly);
    EXPECT_TRUE(seen.events.empty());

    // The archive is well formed and the assembly in it is not, so the error is that of the
    // assembly reader and not ArchiveFailed.
    const QByteArray damaged = VornikTest::write7z({{"assemblies/content/0000/bad.qlmasm", "QLAMxxxx"}});
    EXPECT_EQ(addMemory(damaged.toStdString()), Api::InputRefused);
}

TEST(LinkerHostileInput, TruncatedAndBitFlippedAssembliesAreRefusedOrSound)
{
    const std::string sound = assemblyBytes(GraphSpec({500, 501}, {{0, 600}, {1, 601}}, {2, 12, 40}, {2, 1}));
    std::array<uint64_t, 5> options{0, 255, 0, 255, 0x1000};
    std::vector<std::string> mutants;
    // Gives each proper prefix, from length 0 to one byte short; the unchanged assembly is not
    // among the mutants.
    for (size_t length = 0; length < sound.size(); ++length)
        mutants.push_back(sound.substr(0, length));
    // Bit flips of the payload (the reader's own tests cover its header and section table).
    constexpr size_t Payload = 52;
    for (size_t bit = 8 * Payload; bit < 8 * sound.size(); ++bit) {
        std::string flipped = sound;
        // Bit 419 is byte 52, mask 1 << 3, for example; each mutant differs from the sound
        // assembly in one bit.
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        mutants.push_back(flipped);
    }
    size_t accepted = 0;
    for (size_t i = 0; i < mutants.size(); ++i) {
        // A new core per mutant, so that neither the uids nor the messages of an earlier one can
        // influence the result.
        Detail::LinkerCore core(0x13, options.data(), nullptr);
        // Empty inputs are refused before the reader (see the file inputs); the rest goes in.
        if (mutants[i].empty())
            continue;
        const bool ok = core.addAssembly(reinterpret_cast<const uint8_t*>(mutants[i].data()), mutants[i].size(), 1);
        if (!ok) {
            EXPECT_TRUE(core.graphs().definitions.empty()) << i;
            EXPECT_FALSE(core.settings().messages().empty()) << "mutant " << i << " refused without a reason";
            continue;
        }
        ++accepted;
        // An accepted mutant may hold changed values, but the damage check must find nothing in
        // the graph that was kept.
        for (const auto& graph : core.graphs().definitions)
            EXPECT_EQ(Detail::findAssemblyDamage(*graph), "") << i;
    }
    EXPECT_GT(accepted, 0u) << "flips of value words leave sound assemblies";
}
