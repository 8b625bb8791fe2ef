/*
 * Checks the way from input values through an engine handle to output events, using a back end
 * that follows a script. The fixture binds that back end and creates a context, which installs the
 * callbacks. A test fills the shared script, creates a handle and computes; Start then calls the
 * installed callbacks, which fetch the scripted bytes and turn them into events. The recorded
 * calls show the order in which the engine was used. Further tests exercise input values, the
 * block cache and single callbacks directly.
 */
#include "tests/rendering/ZeroResult.h"
#include "rendering/EngineCallbacks.h"
#include "rendering/EngineContext.h"
#include "rendering/GraphHandle.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "tests/support/FileSizeLimit.h"

#include "core/log/Log.h"
#include "image/surfaces/CachedSurface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Dyx::DataRendering;

namespace {

// One output of the scripted graph: its description and the bytes GetOutputs copies.
struct ScriptedOutput
{
    QuelmOutputDesc_ desc{};
    // Copied whole into the caller's buffer, so its length must fit the value type: 12 bytes for
    // three floats, for instance.
    std::vector<unsigned char> payload;
};

// A back end that records every call and runs a small script: Start reports each pushed
// output through the installed output callback, a blocking Start waits for Stop.
class ScriptedBackEnd : public Dyx::Engine::DynLoad::BackEndBase
{
public:
    // The script and the record of a run. It belongs to the test and not to the back end, whose
    // ownership passes to the binding, so a test can fill and read it at any time.
    struct Shared
    {
        // Guards the call list and the started and stopped flags, which a stopping thread uses
        // while another computes. Outputs, inputs and hooks are set by the test before the
        // computation that needs them.
        std::mutex mutex;
        std::vector<std::string> calls;
        // Indexed by callback type. An entry is null while no callback of that type is installed,
        // so a hook has to look up callbacks that last for one computation while that computation
        // runs.
        std::array<QuelmCallbackFn, QUELM_CALLBACK_TYPE_LIMIT> callbacks{};
        std::vector<ScriptedOutput> outputs;
        std::vector<QuelmInputDesc_> inputs;
        // Reported as the handle's number of nodes, from which the whole of a computation's
        // progress is reckoned.
        uint32_t nodeCount = 0;
        std::vector<std::pair<uint32_t, uint32_t>> maxNodeSizes;
        // inputIndex, type, payload, user data of each PushSetInput.
        std::vector<std::tuple<uint32_t, uint32_t, const void*, void*>> pushedInputs;
        void* userData = nullptr;
        // The pointer given with the pushed outputs. The back end does not look into it and hands
        // it back to the callbacks, which find their handlers through it.
        void* job = nullptr;
        std::vector<uint32_t> pushedUids;
        bool blockUntilStopped = false;
        bool started = false;
        // Nothing sets this back to false, so after one Stop a later blocking Start on the same
        // record returns without waiting.
        bool stopped = false;
        std::condition_variable changed;
        // Runs at the beginning of Start, before any output is reported. Tests use it to act as
        // the engine in the middle of a computation.
        std::function<void(QuelmHandle_*)> duringStart;
        // Runs inside the release of the handle, so a test can look at what still exists at that
        // moment.
        std::function<void()> onRelease;

        // Takes the mutex itself, and std::mutex is not recursive: an operation must record its
        // call before it locks for its own work.
        void add(const std::string& call)
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
        }
        // Returns a copy, so callers can search it without holding the lock while calls are still
        // being added.
        std::vector<std::string> snapshot()
        {
            std::lock_guard lock(mutex);
            return calls;
        }
        // Compares whole strings: "quelmContextSetCallback 15" does not count
        // "quelmContextSetCallback 15 null", so installing and clearing are told apart.
        size_t count(const std::string& call)
        {
            const auto all = snapshot();
            return size_t(std::count(all.begin(), all.end(), call));
        }
    };

    explicit ScriptedBackEnd(Shared& shared)
        : s(shared)
    {
    }
    bool isUsable() const override { return true; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Defines an override that records its bare name, without arguments, and returns a zero of its
// result type. The parameter list is passed in its own parentheses, which keeps its commas from
// splitting it into several macro arguments.
#define SCRIPTED_DEFAULT(result, name, parameters) \
    result name parameters override                \
    {                                              \
        s.add(#name);                              \
        return RenderingTest::zero<result>();      \
    }
    // Every operation the script below does not replace only records itself.
    SCRIPTED_DEFAULT(QuelmStatus, quelmGetCurrentVersionImpl, (QuelmVersion_*, uint32_t))
    SCRIPTED_DEFAULT(QuelmStatus, quelmContextMemoryFree, (QuelmContext_*, uint64_t))
    SCRIPTED_DEFAULT(void*, quelmContextGetOpaqueGraphicsDevice, (QuelmContext_*))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleFlush, (QuelmHandle_*))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleGetState, (QuelmHandle_*, uint32_t*, uint32_t*))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleSwitchHard,
                     (QuelmHandle_*, uint32_t, const QuelmHardResources_*, uint64_t, uint32_t))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleGetInputImageDesc, (QuelmHandle_*, uint32_t, QuelmInputImageDesc_*))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleSyncSetLabel, (QuelmHandle_*, uint64_t))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleSyncGetLabel, (QuelmHandle_*, uint64_t*))
    SCRIPTED_DEFAULT(QuelmStatus, quelmHandleTransferCache, (QuelmHandle_*, QuelmHandle_*, uint64_t))
#undef SCRIPTED_DEFAULT
#pragma GCC diagnostic pop

    QuelmStatus quelmContextInitImpl(QuelmContext_** context, const QuelmDeviceInit_*, uint32_t, uint32_t) override
    {
        s.add("quelmContextInitImpl");
        *context = reinterpret_cast<QuelmContext_*>(&contextObject);
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmContextRelease(QuelmContext_*) override
    {
        s.add("quelmContextRelease");
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmContextSetCallback(QuelmContext_*, uint32_t type, QuelmCallbackFn callback) override
    {
        // The type number and the mark for a null callback go into the text, so a test can see
        // which callback was installed or cleared and in what order.
        s.add("quelmContextSetCallback " + std::to_string(type) + (callback ? "" : " null"));
        std::lock_guard lock(s.mutex);
        s.callbacks.at(type) = callback;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmContextRestoreStates(QuelmContext_*) override
    {
        s.add("quelmContextRestoreStates");
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleInit(QuelmHandle_** handle, QuelmContext_*, const void* linked, uint64_t size,
                                const QuelmHardResources_* resources) override
    {
        // Missing linked data gives a null handle together with an Ok status, so the caller has to
        // look at the handle and not only at the status.
        s.add("quelmHandleInit " + std::to_string(size) + (resources ? " resources" : ""));
        *handle = linked ? reinterpret_cast<QuelmHandle_*>(&handleObject) : nullptr;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleRelease(QuelmHandle_*) override
    {
        // Recorded before the hook runs, so the release already stands in the call list when the
        // hook looks at it.
        s.add("quelmHandleRelease");
        if (s.onRelease)
            s.onRelease();
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandlePushOutputs(QuelmHandle_*, uint32_t flags, const uint32_t* uids, uint32_t count,
                                       void* job) override
    {
        s.add("quelmHandlePushOutputs " + std::to_string(flags));
        // Replaces the uids of an earlier push, so Start reports just those of the latest one.
        s.pushedUids.assign(uids, uids + count);
        s.job = job;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleStart(QuelmHandle_* handle, uint32_t) override
    {
        s.add("quelmHandleStart");
        if (s.duringStart)
            s.duringStart(handle);
        // Outputs are reported in the order of the script, not of the pushed uids, and a pushed
        // uid without a scripted output is passed over. The index handed to the callback is the
        // position in the script, which GetOutputs and GetOutputDesc take again.
        for (uint32_t index = 0; index < s.outputs.size(); ++index)
            for (uint32_t uid : s.pushedUids)
                if (uid == s.outputs[index].desc.uid)
                    reinterpret_cast<QuelmOutputCompletedFn>(s.callbacks[QuelmCallback_OutputCompleted])(handle, index, s.job);
        // Locked only after the callbacks have run: they call back into this class, where
        // recording a call takes the same mutex and would deadlock.
        std::unique_lock lock(s.mutex);
        s.started = true;
        s.changed.notify_all();
        // The wait checks its condition first, so a Stop that came before this line is not missed.
        if (s.blockUntilStopped)
            s.changed.wait(lock, [&] { return s.stopped; });
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleStop(QuelmHandle_*, uint32_t) override
    {
        // Recorded before the lock below, as recording locks the same mutex.
        s.add("quelmHandleStop");
        std::lock_guard lock(s.mutex);
        s.stopped = true;
        s.changed.notify_all();
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleGetOutputs(QuelmHandle_*, uint32_t flags, uint32_t index, uint32_t, void* out) override
    {
        s.add("quelmHandleGetOutputs " + std::to_string(flags));
        // A bad index throws from at(). The byte count comes from the payload and not from the
        // caller, who must offer room for it.
        std::memcpy(out, s.outputs.at(index).payload.data(), s.outputs.at(index).payload.size());
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandlePushSetInput(QuelmHandle_*, uint32_t, uint32_t index, uint32_t type, const void* value,
                                        void* user) override
    {
        // Kept in a list of its own. Like the description, user data and node size operations
        // below, it leaves the call list alone, so tests can compare exact call sequences without
        // them. Only the payload's address is kept, so the value must still be alive when a test
        // reads through it.
        s.pushedInputs.emplace_back(index, type, value, user);
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleGetDesc(QuelmHandle_*, QuelmHandleDesc_* desc) override
    {
        *desc = QuelmHandleDesc_{};
        // The record was cleared just above, so whatever the script does not set reads as zero.
        // The counts tell the handle how many outputs and inputs it may ask about.
        desc->outputCount = uint32_t(s.outputs.size());
        desc->inputCount = uint32_t(s.inputs.size());
        desc->nodeCount = s.nodeCount;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleGetOutputDesc(QuelmHandle_*, uint32_t index, QuelmOutputDesc_* desc) override
    {
        *desc = s.outputs.at(index).desc;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleGetInputDesc(QuelmHandle_*, uint32_t index, QuelmInputDesc_* desc) override
    {
        *desc = s.inputs.at(index);
        return QuelmStatus_Ok;
    }
    QuelmContext_* quelmHandleGetParentContext(QuelmHandle_*) override
    {
        s.add("quelmHandleGetParentContext");
        // The same address that ContextInit handed out, so a handle leads back to the one context.
        return reinterpret_cast<QuelmContext_*>(&contextObject);
    }
    QuelmStatus quelmHandleSetUserData(QuelmHandle_*, void* userData) override
    {
        // The link from the engine's handle back to the program's: a callback gets only the engine
        // handle and reads this pointer to find the object behind it.
        s.userData = userData;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleGetUserData(QuelmHandle_*, void** userData) override
    {
        *userData = s.userData;
        return QuelmStatus_Ok;
    }
    QuelmStatus quelmHandleSetMaxNodeSize(QuelmHandle_*, uint32_t width, uint32_t height) override
    {
        s.maxNodeSizes.emplace_back(width, height);
        return QuelmStatus_Ok;
    }

    // Only a reference, so the record must outlive the back end; the fixture unbinds the back end
    // in TearDown, before its members are destroyed.
    Shared& s;
    // Only the addresses of these two are used, as distinct non-null engine pointers; this class
    // never reads through them.
    int contextObject = 0;
    int handleObject = 0;
};

// Collects the log lines of one channel while it lives.
class LogCollector : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString& text) override
    {
        std::lock_guard lock(mutex);
        lines.push_back({level, channel.toStdString(), text.toStdString()});
    }
    struct Line
    {
        int level;
        std::string channel;
        std::string text;
    };
    // Empties the list as it returns it, so the next call gives only lines logged since.
    std::vector<Line> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
    // The lines of one channel (the first use of a service may log on its own).
    std::vector<Line> take(const std::string& channel)
    {
        // Lines of other channels are lost here as well, because the list is emptied before it is
        // sorted out.
        std::vector<Line> kept;
        for (Line& line : take())
            if (line.channel == channel)
                kept.push_back(std::move(line));
        return kept;
    }

private:
    std::mutex mutex;
    std::vector<Line> lines;
};

LinkedBuffer someLinkedBytes()
{
    LinkedBuffer buffer;
    // The array form of the deleter is needed, since shared_ptr<uint8_t> would otherwise free the
    // array with plain delete. The scripted back end looks only at the pointer and the size, so
    // zeros will do as content.
    buffer.data = std::shared_ptr<std::uint8_t>(new std::uint8_t[64](), std::default_delete<std::uint8_t[]>());
    buffer.size = 64;
    return buffer;
}

// Gives a value's bytes as they lie in memory, for use as a payload. T must be trivially copyable:
// the int -7 gives 4 bytes, an array of four floats 16.
template <typename T>
std::vector<unsigned char> bytesOf(const T& value)
{
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Sets only what tells one value from another; width, height and the rest stay zero until a test
// fills them in.
ScriptedOutput valueOutput(uint32_t uid, uint32_t type, std::vector<unsigned char> payload)
{
    ScriptedOutput output;
    output.desc.uid = uid;
    output.desc.valueType = type;
    output.payload = std::move(payload);
    return output;
}

// Byte x of row y is seed + 7 * y + x, cut to 8 bits. Images of one size made with seeds 10 and 11
// therefore differ in every byte, while equal seeds give equal bytes in separate objects.
std::shared_ptr<Zelk::Image::Core::CachedSurface> rgbaImage(uint32_t width, uint32_t height, unsigned char seed)
{
    Zelk::Surfaces::Surface surface(Zelk::Surfaces::SurfaceDesc(width, height, Zelk::Surfaces::PF_RGBA8), 64);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width * 4; ++x)
            surface.row(y)[x] = static_cast<unsigned char>(seed + 7 * y + x);
    return std::make_shared<Zelk::Image::Core::CachedSurface>(
        nullptr, Zelk::Surfaces::makeSharedSurface(std::move(surface)));
}

class GraphHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Bound first, because creating the context already calls the back end. A refused binding
        // ends the set-up here, before a context is made without it.
        ASSERT_TRUE(Dyx::Engine::DynLoad::bindBackEnd(std::make_unique<ScriptedBackEnd>(shared)));
        context.emplace(QuelmEngineID_Sse2Cpu, nullptr, std::nullopt, 0, QuelmHardResources_{});
    }
    void TearDown() override
    {
        // The context is released through the bound back end, so it has to go before the
        // unbinding.
        context.reset();
        Dyx::Engine::DynLoad::unbindBackEnd();
    }

    // The argument is the length of an earlier snapshot. Taking it right before the step under
    // test leaves the calls of set-up and handle creation out of the comparison.
    std::vector<std::string> callsAfter(size_t first)
    {
        const auto all = shared.snapshot();
        return std::vector<std::string>(all.begin() + std::ptrdiff_t(first), all.end());
    }

    ScriptedBackEnd::Shared shared;
    std::optional<EngineContext> context;
    // Declared before the guard that installs it, so on destruction the guard goes first and no
    // message reaches a collector that is gone.
    QSharedPointer<LogCollector> collector{new LogCollector};
    Zelk::Core::Log::ScopedPushLogDelegate logGuard{collector};
};

TEST(EngineInputValueTest, vectorConstructorsPickTheTypeByElementCount)
{
    struct Case
    {
        std::vector<int> ints;
        int intType;
        std::vector<float> floats;
        int floatType;
    };
    // The type follows the number of elements; an empty list takes the one-component type and
    // holds zeros.
    const Case cases[] = {
        {{}, 4, {}, 0},
        {{5}, 4, {0.5f}, 0},
        {{1, 2}, 8, {1, 2}, 1},
        {{1, 2, 3}, 9, {1, 2, 3}, 2},
        {{1, 2, 3, 4}, 10, {1, 2, 3, 4}, 3},
        // Five or more: the one-component type with all four components filled.
        {{1, 2, 3, 4, 5}, 4, {1, 2, 3, 4, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ints.size());
        const EngineInputValue ints(3, c.ints);
        EXPECT_EQ(ints.type, c.intType);
        const EngineInputValue floats(3, c.floats);
        EXPECT_EQ(floats.type, c.floatType);
        // Four components are compared whatever the count was: those not given must be zero, and a
        // fifth one is dropped.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ints.intValues[i], i < c.ints.size() ? c.ints[i] : 0);
            EXPECT_EQ(floats.floatValues[i], i < c.floats.size() ? c.floats[i] : 0.0f);
        }
        // The payload points into the value itself and not at a copy, so it is good only as long
        // as the value lives.
        EXPECT_EQ(ints.payload(), ints.intValues.data());
        EXPECT_EQ(floats.payload(), floats.floatValues.data());
    }
}

TEST(EngineInputValueTest, textBecomesUtf16CodeUnitsWithATerminatingZero)
{
    struct Case
    {
        std::string text;
        std::vector<uint32_t> units;
    };
    // C3 A9 is U+00E9 and stays one unit. F0 9F 98 80 is U+1F600: less 0x10000 it leaves 0xF600,
    // whose upper ten bits 0x3D and lower ten bits 0x200 give 0xD83D and 0xDE00.
    const Case cases[] = {
        {"", {0}},
        {"abc", {97, 98, 99, 0}},
        {"\xC3\xA9", {0xE9, 0}},
        // Outside the basic plane: the surrogate pair, one entry each.
        {"a\xF0\x9F\x98\x80", {97, 0xD83D, 0xDE00, 0}},
    };
    for (const Case& c : cases) {
        const EngineInputValue value(9, c.text);
        EXPECT_EQ(value.type, 6);
        EXPECT_EQ(value.codeUnits, c.units) << c.text;
        EXPECT_EQ(value.payload(), value.codeUnits.data());
    }
}

TEST(EngineInputValueTest, equalityFollowsTheTypeAndComparesImagesByBytes)
{
    const auto image = rgbaImage(3, 2, 10);
    const auto sameBytes = rgbaImage(3, 2, 10);
    const auto otherBytes = rgbaImage(3, 2, 11);
    // 2 x 3 and 3 x 2 pixels both take 24 bytes, so the dimensions have to be compared as well as
    // the data.
    const auto otherSize = rgbaImage(2, 3, 10);
    // Floats are compared by value, and NaN equals nothing, so such an input counts as changed
    // each time it is compared.
    EngineInputValue nan(1, std::vector<float>{1.0f, std::nanf("")});
    EngineInputValue named(1, 2.0f);
    named.identifier = "a";
    struct Case
    {
        const char* what;
        EngineInputValue a;
        EngineInputValue b;
        bool equal;
    };
    // The type case compares 1, 0 with a single 1: both hold the components 1, 0, 0, 0, and only
    // types 8 and 4 tell them apart. An image is unequal to no image, but two missing images are
    // equal.
    const Case cases[] = {
        {"NaN is unequal to itself", nan, nan, false},
        {"floats", EngineInputValue(1, 2.0f), EngineInputValue(1, 2.0f), true},
        {"identifier", named, EngineInputValue(1, 2.0f), false},
        {"uid", EngineInputValue(1, 2), EngineInputValue(2, 2), false},
        {"type", EngineInputValue(1, std::vector<int>{1, 0}), EngineInputValue(1, 1), false},
        {"text", EngineInputValue(1, std::string("x")), EngineInputValue(1, std::string("y")), false},
        {"same image object", EngineInputValue(1, image), EngineInputValue(1, image), true},
        {"same bytes", EngineInputValue(1, image), EngineInputValue(1, sameBytes), true},
        {"other bytes", EngineInputValue(1, image), EngineInputValue(1, otherBytes), false},
        {"other size", EngineInputValue(1, image), EngineInputValue(1, otherSize), false},
        {"image on one side", EngineInputValue(1, image), EngineInputValue(1, std::shared_ptr<Zelk::Image::Core::CachedSurface>()), false},
        {"no image on both", EngineInputValue(1, std::shared_ptr<Zelk::Image::Core::CachedSurface>()),
         EngineInputValue(1, std::shared_ptr<Zelk::Image::Core::CachedSurface>()), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(EngineInputValueTest, addingReplacesByUidButStacksUidZero)
{
    EngineInputTable table;
    EXPECT_TRUE(table.value(7).isNull());
    const QSharedPointer<EngineInputValue> first(new EngineInputValue(7, 1));
    const QSharedPointer<EngineInputValue> second(new EngineInputValue(7, 2));
    addEngineInput(table, first);
    addEngineInput(table, second);
    EXPECT_EQ(table.count(7), 1);
    EXPECT_EQ(table.value(7), second);

    // Values with uid 0 do not replace each other. Both stay in the table, and a lookup gives the
    // one added last.
    const QSharedPointer<EngineInputValue> zeroFirst(new EngineInputValue(0, 1));
    const QSharedPointer<EngineInputValue> zeroSecond(new EngineInputValue(0, 2));
    addEngineInput(table, zeroFirst);
    addEngineInput(table, zeroSecond);
    EXPECT_EQ(table.count(0), 2);
    EXPECT_EQ(table.value(0), zeroSecond);
    EXPECT_TRUE(table.value(8).isNull());
}

TEST(EngineInputValueTest, lockFillsTheTextureRecordInPlaceAndUnlockZeroesIt)
{
    EngineInputValue empty(4, std::shared_ptr<Zelk::Image::Core::CachedSurface>());
    // Without an image there is nothing to lock: the result is null and the record stays zero, and
    // the unlock that follows changes nothing.
    EXPECT_EQ(empty.lockImage(), nullptr);
    empty.unlockImage();
    const QuelmTextureInput_ zeroRecord{};
    EXPECT_EQ(std::memcmp(&empty.texture, &zeroRecord, sizeof zeroRecord), 0);

    EngineInputValue value(4, rgbaImage(5, 3, 1));
    // The engine is given the address of this record once. Locking must therefore fill that same
    // record, as a new one would be unknown to the engine.
    EXPECT_EQ(value.payload(), &value.texture);
    QuelmTextureInput_* locked = value.lockImage();
    ASSERT_EQ(locked, &value.texture);
    EXPECT_NE(locked->image.pixels, nullptr);
    EXPECT_EQ(locked->image.width, 5);
    EXPECT_EQ(locked->image.height, 3);
    EXPECT_EQ(locked->image.pixelFormat, QuelmPixelFormat_RGBA8);
    EXPECT_EQ(locked->image.channelOrder, QUELM_CHANNEL_ORDER_RGBA);
    EXPECT_EQ(locked->width, 5u);
    EXPECT_EQ(locked->height, 3u);
    EXPECT_EQ(locked->pixelFormat, QuelmPixelFormat_RGBA8);
    EXPECT_EQ(locked->mipmapCount, 1);
    // Byte 4 of row 0 is the red of the second pixel: seed 1 + 7 * 0 + 4 = 5.
    EXPECT_EQ(static_cast<const unsigned char*>(locked->image.pixels)[4], 1 + 4);
    EXPECT_TRUE(value.lockedTexture.has_value());
    // Unlocking ends the hold on the pixels and clears the record, so no stale pixel pointer is
    // left in memory the engine knows.
    value.unlockImage();
    EXPECT_FALSE(value.lockedTexture.has_value());
    EXPECT_EQ(std::memcmp(&value.texture, &zeroRecord, sizeof zeroRecord), 0);
}

TEST(EngineCacheTest, evictedBlocksRoundTripThroughPrivateFiles)
{
    std::vector<char> block(1000);
    // 31 is odd, so i * 31 cut to 8 bits runs through all 256 values before it repeats, and a
    // block read back shifted by a few bytes would be noticed.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 31);
    QString first;
    QString second;
    {
        EngineCache cache;
        ASSERT_TRUE(cache.evict(3, block.data(), qint64(block.size())));
        std::vector<char> back(1000, 0);
        QString reason;
        ASSERT_TRUE(cache.fetch(3, back.data(), qint64(back.size()), reason));
        EXPECT_EQ(back, block);
        first = cache.fileName(3);
        EXPECT_TRUE(QFile::exists(first));
        EXPECT_EQ(QFileInfo(first).size(), 1000);
        const QString evictionFolder = EngineCache::evictionFolder(reason).value();
        EXPECT_EQ(QFileInfo(first).absolutePath(), evictionFolder);
        EXPECT_EQ(QFileInfo(first).dir().dirName(), QStringLiteral("EngineCacheEvict"));
        // Only the owner may enter the folder above "EngineCacheEvict".
        const QFileInfo privateFolder(QFileInfo(evictionFolder).absolutePath());
        EXPECT_EQ(privateFolder.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                  QFile::Permissions());

        // A second eviction of the same id writes a new file; the id lists the newest only.
        ASSERT_TRUE(cache.evict(3, block.data(), 10));
        second = cache.fileName(3);
        EXPECT_NE(second, first);
        EXPECT_TRUE(QFile::exists(first));
        EXPECT_EQ(QFileInfo(second).size(), 10);

        // A block of no bytes is still a known block: it gets its own empty file.
        ASSERT_TRUE(cache.evict(5, block.data(), 0));
        EXPECT_TRUE(QFile::exists(cache.fileName(5)));
        EXPECT_EQ(QFileInfo(cache.fileName(5)).size(), 0);
    }
    // The destructor deletes the listed files, not the superseded one.
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(first));
    // No cache lists this file any more, so the test deletes it itself.
    QFile::remove(first);
}

TEST(EngineCacheTest, unknownBlocksAreNamedOnFetchAndIgnoredOnRelease)
{
    EngineCache cache;
    // Releasing an id the cache has never seen is allowed and does nothing.
    cache.release(12);
    std::vector<char> buffer(8, 'k');
    QString reason;
    EXPECT_FALSE(cache.fetch(12, buffer.data(), qint64(buffer.size()), reason));
    // A failed fetch leaves the caller's buffer as it was.
    EXPECT_EQ(buffer, std::vector<char>(8, 'k'));
    EXPECT_EQ(reason, "unknown block");
}

TEST(EngineCacheTest, blocksWhoseFilesCannotBeWrittenWholeStayInMemory)
{
    const QSharedPointer<LogCollector> collector(new LogCollector);
    const Zelk::Core::Log::ScopedPushLogDelegate guard(collector);
    const auto blockOf = [](char first, std::size_t size) {
        std::vector<char> block(size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = char(first + i * 7);
        return block;
    };
    // 50 bytes fit under the limit of 100 set below and 1000 do not, so the first eviction of
    // block 9 gets a file and the second cannot.
    const std::vector<char> earlier = blockOf('a', 50);
    const std::vector<char> later = blockOf('z', 1000);
    QString reason;
    const QDir folder(EngineCache::evictionFolder(reason).value());
    EngineCache cache;
    ASSERT_TRUE(cache.evict(9, earlier.data(), qint64(earlier.size())));
    const QString earlierFile = cache.fileName(9);
    ASSERT_FALSE(earlierFile.isEmpty());
    // Listed while the file of the earlier eviction exists, so the later comparison shows both
    // that it stays and that failed writes leave nothing beside it.
    const QStringList filesBefore = folder.entryList(QDir::Files);
    {
        // A disk that takes no more than 100 bytes per file: writes beyond fail as on a full disk.
        const VornikTest::ScopedFileSizeLimit full(100);
        EXPECT_TRUE(cache.evict(9, later.data(), qint64(later.size()))) << "kept in memory";
        EXPECT_TRUE(cache.evict(10, later.data(), qint64(later.size())));
    }
    // An empty name means that no file is listed for the id. For block 9 this also matters for
    // correctness: had the old name stayed, a fetch would find the 50 bytes of the earlier
    // eviction.
    EXPECT_EQ(cache.fileName(9), QString());
    EXPECT_EQ(cache.fileName(10), QString());
    EXPECT_EQ(folder.entryList(QDir::Files), filesBefore) << "no partial file is left";

    // The newest eviction comes back, never the earlier block's file.
    std::vector<char> back(later.size(), 0);
    EXPECT_TRUE(cache.fetch(9, back.data(), qint64(back.size()), reason));
    EXPECT_EQ(back, later);
    std::fill(back.begin(), back.end(), 0);
    EXPECT_TRUE(cache.fetch(10, back.data(), qint64(back.size()), reason));
    EXPECT_EQ(back, later);
    // The size asked for must equal the size kept; 500 of 1000 bytes are refused with the reason,
    // not handed out in part.
    EXPECT_FALSE(cache.fetch(10, back.data(), 500, reason)) << "a block is given back whole or not at all";
    EXPECT_EQ(reason, "1000 bytes kept, 500 asked for");

    // Two evictions failed to reach the disk, but the trouble is logged only once.
    const auto lines = collector->take("Renderer Eviction");
    ASSERT_EQ(lines.size(), 1u) << "one line for the full disk";
    EXPECT_EQ(lines[0].level, Zelk::Core::Log::Warning);
    EXPECT_NE(lines[0].text.find("Fail to write cache temp file ("), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("evicted blocks stay in memory"), std::string::npos) << lines[0].text;

    // Release forgets blocks kept in memory just as it does those with files, so the next fetch
    // finds the id unknown.
    cache.release(9);
    cache.release(10);
    EXPECT_FALSE(cache.fetch(10, back.data(), qint64(back.size()), reason));
    EXPECT_EQ(reason, "unknown block");
    // The later eviction took this file off the cache's list, so the cache's destructor would
    // leave it behind.
    QFile::remove(earlierFile);
}

TEST(EngineCacheTest, aBlockFileOfAnotherLengthIsNotHandedBack)
{
    const std::vector<char> block(1000, 'b');
    struct Case
    {
        const char* damage;
        std::function<void(const QString&)> apply;
        std::string reason; // %F stands for the file name
    };
    // The length must match exactly. A longer file is refused like a shorter one, although its
    // first 1000 bytes could have filled the buffer.
    const Case cases[] = {
        {"truncated", [](const QString& name) { QFile(name).resize(400); },
         "its file %F holds 400 bytes, 1000 asked for"},
        {"grown", [](const QString& name) { QFile(name).resize(1500); },
         "its file %F holds 1500 bytes, 1000 asked for"},
        {"deleted", [](const QString& name) { QFile::remove(name); },
         "cannot open its file %F: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        EngineCache cache;
        ASSERT_TRUE(cache.evict(1, block.data(), qint64(block.size())));
        const QString name = cache.fileName(1);
        c.apply(name);
        std::vector<char> back(block.size(), 0);
        QString reason;
        EXPECT_FALSE(cache.fetch(1, back.data(), qint64(back.size()), reason));
        // The file name is known only at run time, so it is put into the expected text here.
        EXPECT_EQ(reason, QString::fromStdString(c.reason).replace(QStringLiteral("%F"), name));
    }
}

TEST_F(GraphHandleTest, contextInstallsEveryCallbackInOrderAndProfilingIsLeftToComputations)
{
    // The fixture has created the context by now, so the snapshot holds just the calls of that
    // creation. Types 12 (profiling) and 15 (places for output rows) are absent, because each
    // computation sets those for itself.
    const auto calls = shared.snapshot();
    const std::vector<std::string> expected = {
        "quelmContextInitImpl",         "quelmContextSetCallback 5",  "quelmContextSetCallback 6",
        "quelmContextSetCallback 3",    "quelmContextSetCallback 13", "quelmContextSetCallback 2",
        "quelmContextSetCallback 9",    "quelmContextSetCallback 10", "quelmContextSetCallback 11"};
    EXPECT_EQ(calls, expected);
}

TEST_F(GraphHandleTest, handleIsReleasedBeforeItsCacheFilesAreDeleted)
{
    QStringList files;
    size_t before = 0;
    bool filesPresentAtRelease = false;
    {
        GraphHandle handle = context->createHandle(someLinkedBytes());
        EXPECT_EQ(shared.snapshot().back(), "quelmHandleInit 64 resources");
        // The engine is given the address of the handle object itself, so the object returned to
        // the caller must be the very one that was registered.
        EXPECT_EQ(shared.userData, &handle);
        for (unsigned id : {1u, 2u, 3u}) {
            const char bytes[4] = {1, 2, 3, char(id)};
            // Evicts in the way the engine does. The callback gets only the engine handle and
            // reaches this handle's cache through the user data. The buffer parameter is not const
            // because a fetch writes to it; an eviction reads it, hence the cast.
            onQuelmCallbackCache(handle.handle(), QUELM_CACHE_EVICT, id, const_cast<char*>(bytes), 4);
            files << handle.cache().fileName(id);
        }
        before = shared.snapshot().size();
        // The files must still be there when the engine handle goes.
        shared.onRelease = [&] {
            filesPresentAtRelease = true;
            for (const QString& file : files)
                filesPresentAtRelease = filesPresentAtRelease && QFile::exists(file);
        };
    }
    EXPECT_TRUE(filesPresentAtRelease);
    // The states of the parent context are restored before the handle is released, and the cache's
    // files go only after that, since an engine may still ask for a block during the release.
    EXPECT_EQ(callsAfter(before),
              (std::vector<std::string>{"quelmHandleGetParentContext", "quelmContextRestoreStates", "quelmHandleRelease"}));
    for (const QString& file : files)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

TEST_F(GraphHandleTest, cacheCallbackFlagsEvictFetchAndRelease)
{
    GraphHandle handle = context->createHandle(someLinkedBytes());
    struct Case
    {
        uint32_t flags;
        bool fileAfter;
        bool fetched;
    };
    // Bit 0 evicts, else bit 1 fetches; bit 2 releases after either.
    const Case cases[] = {{1, true, false}, {3, true, false}, {5, false, false}, {2, true, true}, {6, false, true}, {4, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each case gets an id of its own, 41 to 46, so no case finds a block left by another.
        const unsigned id = 40 + c.flags;
        char stored[3] = {'a', 'b', 'c'};
        // Fetch cases need a stored block first.
        if ((c.flags & QUELM_CACHE_EVICT) == 0)
            onQuelmCallbackCache(handle.handle(), QUELM_CACHE_EVICT, id, stored, 3);
        const QString earlier = handle.cache().fileName(id);
        char buffer[3] = {'x', 'y', 'z'};
        EXPECT_EQ(onQuelmCallbackCache(handle.handle(), c.flags, id, (c.flags & QUELM_CACHE_EVICT) ? stored : buffer, 3),
                  QuelmStatus_Ok);
        const QString name = handle.cache().fileName(id);
        EXPECT_EQ(!name.isEmpty() && QFile::exists(name), c.fileAfter);
        if (!c.fileAfter && !earlier.isEmpty()) {
            EXPECT_FALSE(QFile::exists(earlier));
        }
        EXPECT_EQ(std::string(buffer, 3), c.fetched ? "abc" : "xyz");
    }
    // A block the cache cannot give back is reported to the engine, which computes it again,
    // and named in the log.
    const QSharedPointer<LogCollector> collector(new LogCollector);
    const Zelk::Core::Log::ScopedPushLogDelegate guard(collector);
    char buffer[3] = {};
    // Block 99 was not evicted, so the fetch must fail with a status other than Ok and leave one
    // warning.
    EXPECT_NE(onQuelmCallbackCache(handle.handle(), QUELM_CACHE_FETCH, 99, buffer, 3), QuelmStatus_Ok);
    const auto lines = collector->take("QuelmEngine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Zelk::Core::Log::Warning);
    EXPECT_EQ(lines[0].text, "Fail to fetch cache block 99: unknown block");
}

TEST_F(GraphHandleTest, emptyUidListsAndEarlyStopsMakeNoEngineCall)
{
    GraphHandle handle = context->createHandle(someLinkedBytes());
    const size_t before = shared.snapshot().size();
    // With no uids there is nothing to compute, and the call returns before it reaches the engine.
    EXPECT_TRUE(computeOutputs(handle, {}, {}).empty());
    Dyx::Concurrency::stop_source source;
    // The stop is requested before the computation, which then must not push its outputs or start.
    source.request_stop();
    EXPECT_TRUE(computeOutputs(handle, {1, 2}, source.get_token()).empty());
    EXPECT_EQ(shared.snapshot().size(), before);
}

TEST_F(GraphHandleTest, outputsBecomeValuesByTheirType)
{
    shared.outputs = {
        valueOutput(10, 0, bytesOf(2.5f)),
        valueOutput(11, 1, bytesOf(std::array<float, 2>{1, 2})),
        valueOutput(12, 2, bytesOf(std::array<float, 3>{1, 2, 3})),
        valueOutput(13, 3, bytesOf(std::array<float, 4>{1, 2, 3, 4})),
        valueOutput(14, 4, bytesOf(-7)),
        valueOutput(15, 6, {}),
        valueOutput(16, 7, {}),
        valueOutput(17, 8, bytesOf(std::array<int, 2>{3, -4})),
        valueOutput(18, 9, bytesOf(std::array<int, 3>{1, 2, 3})),
        valueOutput(19, 10, bytesOf(std::array<int, 4>{1, 2, 3, 4})),
        valueOutput(20, 11, {}),
    };
    GraphHandle handle = context->createHandle(someLinkedBytes());
    const size_t before = shared.snapshot().size();
    std::vector<uint32_t> uids;
    for (const ScriptedOutput& output : shared.outputs)
        uids.push_back(output.desc.uid);
    const auto events = computeOutputs(handle, uids, {});

    struct Expected
    {
        uint32_t uid;
        int kind;
    };
    // Types 6, 7 and above 10 carry no value and give no event.
    const Expected expected[] = {{10, 14}, {11, 15}, {12, 16}, {13, 17}, {14, 6}, {17, 7}, {18, 8}, {19, 9}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(expected[i].uid);
        EXPECT_EQ(events[i].uid, expected[i].uid);
        // Index 1 of the variant is a plain value; images come as index 2.
        ASSERT_EQ(events[i].value.index(), 1u);
        const Zelk::Module::Value& value = std::get<1>(events[i].value);
        EXPECT_EQ(value.getType().kind, expected[i].kind);
    }
    EXPECT_EQ(std::get<1>(events[0].value).get<float>(), 2.5f);
    EXPECT_EQ(std::get<1>(events[4].value).get<int>(), -7);
    EXPECT_EQ((std::get<1>(events[5].value).get<std::array<int, 2>>()), (std::array<int, 2>{3, -4}));

    // The context comes first, since callbacks are set on it. Outputs are pushed before the start,
    // so that the engine knows what to compute and whom to call.
    const auto calls = callsAfter(before);
    // No profiling handler: the profiling callback is cleared for the computation.
    EXPECT_EQ(calls.at(0), "quelmHandleGetParentContext");
    EXPECT_EQ(calls.at(1), "quelmContextSetCallback 12 null");
    EXPECT_EQ(calls.at(2), "quelmHandlePushOutputs 4098");
    EXPECT_EQ(calls.at(3), "quelmContextRestoreStates");
    EXPECT_EQ(calls.at(4), "quelmHandleStart");
    EXPECT_EQ(shared.pushedUids, uids);
    // Every output callback ends with a restore, also those without an event.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "quelmContextRestoreStates"), 1 + std::ptrdiff_t(uids.size()));
    // Eight fetches with flags 16 match the eight events.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "quelmHandleGetOutputs 16"), 8);
}

TEST_F(GraphHandleTest, imageOutputsBecomeCachedSurfacesOwningTheEnginePixels)
{
    // Gray 16-bit 3 x 2, allocated as the engine does, through the Malloc callback.
    auto* pixels = static_cast<uint16_t*>(Dyx::Engine::alignedMalloc(12, 64));
    for (int i = 0; i < 6; ++i)
        pixels[i] = uint16_t(1000 * i);
    QuelmImage_ image{};
    image.pixels = pixels;
    image.width = 3;
    image.height = 2;
    image.pixelFormat = QuelmPixelFormat_Gray16;
    image.mipmapCount = 1;
    // For an image the payload is the record with its pixel pointer, not the pixels, so GetOutputs
    // hands over the pointer and the pixels stay where they are.
    ScriptedOutput output = valueOutput(30, 5, bytesOf(image));
    output.desc.width = 3;
    output.desc.height = 2;
    shared.outputs = {output};
    GraphHandle handle = context->createHandle(someLinkedBytes());
    const auto events = computeOutputs(handle, {30}, {});
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].value.index(), 2u);
    const auto& cached = std::get<2>(events[0].value);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->getDesc().width, 3u);
    EXPECT_EQ(cached->getDesc().pixelFormat, Zelk::Surfaces::PF_LUM16);
    const auto surface = cached->acquireSurface(false, true);
    ASSERT_TRUE(surface);
    // Row 1, column 2 of a row three wide is pixel 1 * 3 + 2 = 5, which holds 5 * 1000.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(surface->row(1))[2], 5000);
    // Image outputs are fetched with flags 0, where plain values use 16.
    EXPECT_EQ(shared.count("quelmHandleGetOutputs 0"), 1u);
}

// Asked where an output's rows are to be written, the program answers through the place
// handler of the computation that asks for that output as rows, which hears the rows as the
// engine describes them; the callback is installed for that computation alone.
TEST_F(GraphHandleTest, anOutputsRowsGoWhereThePlaceHandlerLendsThem)
{
    shared.outputs = {valueOutput(1, 0, bytesOf(1.0f))};
    // Room for four rows of 16 pixels with 4 bytes each. The handler answers with this address,
    // which must reach the engine unchanged.
    alignas(64) static unsigned char lent[16 * 4 * 4];
    void* answered = nullptr;
    shared.duringStart = [&](QuelmHandle_* handle) {
        const auto place = reinterpret_cast<QuelmOutputRowsPlaceFn>(shared.callbacks[QuelmCallback_OutputRowsPlace]);
        ASSERT_NE(place, nullptr);
        // The record carries the height of the whole output, 64, and no pixels yet; which rows are
        // meant follows separately, as first row 8 and count 4.
        const QuelmImage_ rows{nullptr, 16, 64, 0, 0, 1, 0};
        answered = place(handle, 0, shared.job, 8, 4, &rows, 16 * 4, 1);
    };
    GraphHandle handle = context->createHandle(someLinkedBytes());
    std::vector<EngineEvents::OutputRows> asked;
    // The first list names the outputs to compute, the second those wanted as rows.
    handle.computeOutputs(
        {1}, {1}, [](const EngineEvents::OutputCompleted&) {}, [](const EngineEvents::OutputRows&) {},
        [&](const EngineEvents::OutputRows& rows) -> void* {
            asked.push_back(rows);
            return lent;
        },
        {}, {}, {});
    EXPECT_EQ(answered, static_cast<void*>(lent));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].uid, 1u);
    EXPECT_EQ(asked[0].first, 8u);
    EXPECT_EQ(asked[0].count, 4u);
    EXPECT_EQ(asked[0].outputHeight, 64u);
    // The height in the event's record is that of the lent rows, 4, while the 64 of the whole
    // output moves to a field of its own. Output index 0 has been translated to uid 1.
    EXPECT_EQ(asked[0].rows.height, 4u);
    EXPECT_EQ(asked[0].stride, 64u);
    EXPECT_TRUE(asked[0].opaque);
    // Set once and cleared once: a callback left in place could call a handler after its
    // computation has ended.
    EXPECT_EQ(shared.count("quelmContextSetCallback 15"), 1u);
    EXPECT_EQ(shared.count("quelmContextSetCallback 15 null"), 1u);
}

TEST_F(GraphHandleTest, profilingPairsReportTheEngineIndex)
{
    shared.outputs = {valueOutput(1, 0, bytesOf(1.0f))};
    shared.duringStart = [this](QuelmHandle_* handle) {
        const auto profiling = reinterpret_cast<QuelmProfilingFn>(shared.callbacks[QuelmCallback_Profiling]);
        ASSERT_NE(profiling, nullptr);
        // The begin call notes the time and the end call reports the span since, so one pair gives
        // one timing with the node index it was called with.
        profiling(handle, shared.job, QUELM_PROFILING_BEGIN, 7);
        profiling(handle, shared.job, QUELM_PROFILING_END, 7);
        profiling(handle, shared.job, 2, 8); // other phases report nothing
    };
    GraphHandle handle = context->createHandle(someLinkedBytes());
    std::vector<EngineEvents::ProfilingAvailable> timings;
    int outputs = 0;
    handle.computeOutputs(
        {1}, [&](const EngineEvents::OutputCompleted&) { ++outputs; },
        [&](const EngineEvents::ProfilingAvailable& timing) { timings.push_back(timing); }, {});
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].index, 7u);
    EXPECT_GE(timings[0].seconds, 0.0f);
    // A wide limit that only rules out a span reckoned from a wrong start or in a wrong unit.
    EXPECT_LT(timings[0].seconds, 60.0f);
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(shared.count("quelmContextSetCallback 12"), 1u);
}

// The progress of a computation, in 64ths of a node or an output, moves with the rows of the
// node being rendered (as far as their highest so far, short of the node's end), with each
// node the engine ends and with each output; a node computed again counts within the
// handle's nodes, so the work done never passes the whole. The rows callback is installed for
// the computation alone.
TEST_F(GraphHandleTest, progressMovesWithTheRowsAndNodesRenderedAndTheOutputsCompleted)
{
    // Two outputs and three nodes of 64 parts each make the whole: (3 + 2) * 64 = 320.
    shared.outputs = {valueOutput(1, 0, bytesOf(1.0f)), valueOutput(2, 0, bytesOf(2.0f))};
    shared.nodeCount = 3;
    shared.duringStart = [this](QuelmHandle_* handle) {
        const auto profiling = reinterpret_cast<QuelmProfilingFn>(shared.callbacks[QuelmCallback_Profiling]);
        const auto rows = reinterpret_cast<QuelmRowsRenderedFn>(shared.callbacks[QuelmCallback_RowsRendered]);
        ASSERT_NE(profiling, nullptr);
        ASSERT_NE(rows, nullptr);
        for (const uint32_t node : {0u, 1u, 2u, 2u}) {
            profiling(handle, shared.job, QUELM_PROFILING_BEGIN, node);
            if (node == 0) {
                // 256 of 1024 rows are a quarter of the node's 64 parts, so the first report is
                // 16. The next three calls report nothing, the last one because its total is 0 and
                // cannot be divided by.
                rows(handle, shared.job, 0, 256, 1024);  // a quarter
                rows(handle, shared.job, 0, 128, 1024);  // a later loop from 0: no move
                rows(handle, shared.job, 0, 1024, 1024); // the end waits for the node's
                rows(handle, shared.job, 0, 1, 0);       // no rows: no move
            }
            profiling(handle, shared.job, QUELM_PROFILING_END, node);
        }
    };
    GraphHandle handle = context->createHandle(someLinkedBytes());
    std::vector<std::pair<int, int>> heard;
    const auto events = computeOutputs(handle, {1, 2}, {}, [&](int done, int total) { heard.emplace_back(done, total); });
    EXPECT_EQ(events.size(), 2u);
    // After the 16, each node's end brings the count to a multiple of 64: 64, 128, 192. Node 2
    // ends a second time and stays at 192, the limit for three nodes, and the two outputs bring
    // 256 and 320.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{
                         {16, 320}, {64, 320}, {128, 320}, {192, 320}, {192, 320}, {256, 320}, {320, 320}}));
    EXPECT_EQ(shared.callbacks[QuelmCallback_RowsRendered], nullptr);
}

TEST_F(GraphHandleTest, profilingEndWithTheJobStampComputesSeconds)
{
    // The job's time stamp is what phase 0 wrote; put it 2500 microseconds before now.
    std::vector<EngineEvents::ProfilingAvailable> timings;
    const ProfilingHandler collect = [&](const EngineEvents::ProfilingAvailable& t) { timings.push_back(t); };
    const OutputHandler none = [](const EngineEvents::OutputCompleted&) {};
    // The job holds pointers to the handlers and to this stamp, so all of them must live as long
    // as the job is used.
    std::int64_t stamp = 0;
    ComputeJob job{&none, &collect, &stamp};
    onQuelmCallbackProfiling(nullptr, &job, QUELM_PROFILING_BEGIN, 3);
    ASSERT_GT(stamp, 0);
    // The stamp counts microseconds and the timing is given in seconds: 2500000 / 1000000 = 2.5.
    // The end call adds the little time that has really passed, so the check is a lower limit.
    stamp -= 2500000; // 2.5 seconds earlier
    onQuelmCallbackProfiling(nullptr, &job, QUELM_PROFILING_END, 3);
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_GE(timings[0].seconds, 2.5f);
    EXPECT_LT(timings[0].seconds, 2.5f + 60.0f);
    // An empty handler receives nothing.
    const ProfilingHandler empty;
    // The handler pointer is set but the function behind it is empty. The callback has to test the
    // function too, as calling an empty std::function throws.
    ComputeJob silent{&none, &empty, &stamp};
    onQuelmCallbackProfiling(nullptr, &silent, QUELM_PROFILING_END, 3);
    EXPECT_EQ(timings.size(), 1u);
}

TEST_F(GraphHandleTest, stopFromAnotherThreadStopsTheEngineOnceAndWaitsForTheCallback)
{
    shared.blockUntilStopped = true;
    shared.outputs = {valueOutput(1, 4, bytesOf(3))};
    GraphHandle handle = context->createHandle(someLinkedBytes());
    Dyx::Concurrency::stop_source source;
    std::thread stopper([&] {
        // Start sets the flag only after it has reported its outputs, so the stop comes when the
        // event is already delivered and the engine is about to wait or waiting.
        std::unique_lock lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.started; });
        // The request runs the stop callback on this thread, which calls quelmHandleStop. That
        // locks the same mutex, so it must be free by then.
        lock.unlock();
        source.request_stop();
    });
    const auto events = computeOutputs(handle, {1}, source.get_token());
    stopper.join();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(shared.count("quelmHandleStop"), 1u);
    // A stop after the computation ended reaches nothing.
    source.request_stop();
    EXPECT_EQ(shared.count("quelmHandleStop"), 1u);
}

TEST_F(GraphHandleTest, inputsArePushedByUidWithTheirPayloadAndTheTableAsUserData)
{
    // The first number of a record is the input's uid, the second its type. The position in this
    // list is the index that the engine uses in pushes and callbacks.
    shared.inputs = {QuelmInputDesc_{5, 0, 0, 0, 1, {}}, QuelmInputDesc_{6, 6, 0, 0, 1, {}},
                     QuelmInputDesc_{7, 5, 0, 0, 1, {}}, QuelmInputDesc_{8, 8, 0, 0, 2, {}}};
    GraphHandle handle = context->createHandle(someLinkedBytes());
    EngineInputTable table;
    addEngineInput(table, QSharedPointer<EngineInputValue>(new EngineInputValue(5, 0.25f)));
    addEngineInput(table, QSharedPointer<EngineInputValue>(new EngineInputValue(6, std::string("hi"))));
    addEngineInput(table, QSharedPointer<EngineInputValue>(new EngineInputValue(7, rgbaImage(2, 2, 0))));
    // Not an input of the handle: not pushed. Input 8 has no value: not pushed either.
    addEngineInput(table, QSharedPointer<EngineInputValue>(new EngineInputValue(99, 1)));
    handle.setInputs(table);

    ASSERT_EQ(shared.pushedInputs.size(), 3u);
    // Pushed payloads point into the table the handle keeps, and the table's address goes along as
    // user data. The table must therefore stay in place while the engine may ask for its inputs.
    EngineInputTable& kept = *handle.inputs();
    const uint32_t expectedTypes[] = {0, 6, 5};
    for (uint32_t index = 0; index < 3; ++index) {
        const auto& [pushedIndex, type, payload, user] = shared.pushedInputs[index];
        EXPECT_EQ(pushedIndex, index);
        EXPECT_EQ(type, expectedTypes[index]);
        EXPECT_EQ(payload, kept.value(shared.inputs[index].uid)->payload());
        EXPECT_EQ(user, &kept);
    }
    EXPECT_EQ(*static_cast<const float*>(std::get<2>(shared.pushedInputs[0])), 0.25f);
    // Text is passed as 32-bit entries, one per UTF-16 unit, so entry 1 of "hi" is the i.
    EXPECT_EQ(static_cast<const uint32_t*>(std::get<2>(shared.pushedInputs[1]))[1], uint32_t('i'));

    // The lock callback refreshes the pushed record in place; unlock zeroes it.
    QuelmTextureInput_* texture = &kept.value(7)->texture;
    // Index 2 is the third input of the handle, uid 7. The callback turns the index into the uid
    // and looks that up in the table given as user data.
    onQuelmCallbackInputImageLock(handle.handle(), &kept, 2, &texture);
    EXPECT_EQ(texture, &kept.value(7)->texture);
    EXPECT_EQ(texture->width, 2u);
    EXPECT_NE(texture->image.pixels, nullptr);
    onQuelmCallbackInputImageUnlock(handle.handle(), &kept, 2);
    EXPECT_EQ(texture->image.pixels, nullptr);

    struct NullCase
    {
        const char* what;
        void* user;
        uint32_t index;
    };
    // No table, an input without a value (8), a value without an image (5 is a float).
    const NullCase nullCases[] = {{"no table", nullptr, 2}, {"no value", &kept, 3}, {"no image", &kept, 0}};
    for (const NullCase& c : nullCases) {
        QuelmTextureInput_ placeholder{};
        QuelmTextureInput_* pointer = &placeholder;
        onQuelmCallbackInputImageLock(handle.handle(), c.user, c.index, &pointer);
        // The pointer is overwritten with null, not left at the placeholder, so the engine cannot
        // take an old record for a locked image. The unlock that follows has to accept the same
        // three cases.
        EXPECT_EQ(pointer, nullptr) << c.what;
        onQuelmCallbackInputImageUnlock(handle.handle(), c.user, c.index);
    }
}

TEST_F(GraphHandleTest, maxNodeSizeDefaultsToFifteen)
{
    GraphHandle handle = context->createHandle(someLinkedBytes());
    // Without a size both sides are set to 15; a given size is used for width and height alike.
    handle.setMaxNodeSize(std::nullopt);
    handle.setMaxNodeSize(11u);
    EXPECT_EQ(shared.maxNodeSizes, (std::vector<std::pair<uint32_t, uint32_t>>{{15, 15}, {11, 11}}));
}

TEST_F(GraphHandleTest, errorAndMemoryCallbacksLogTheirTexts)
{
    const uint32_t words[] = {0x1a, 0xdeadbeef};
    struct Case
    {
        uint64_t count;
        const uint32_t* words;
        const char* message;
        std::string text;
    };
    // A null message leaves out the parentheses. The data part depends on the pointer and not on
    // the count, so a count of 0 with a pointer still gives its heading, and each word is followed
    // by a space.
    const Case cases[] = {
        {0, nullptr, nullptr, "Error during rendering"},
        {0, nullptr, "node 3", "Error during rendering (node 3)"},
        {2, words, "bad", "Error during rendering (bad) - Additional data: 0x0000001a 0xdeadbeef "},
        {0, words, nullptr, "Error during rendering - Additional data: "},
    };
    // Drops what was logged while the fixture was set up, so that each case below finds exactly
    // one line.
    collector->take();
    for (const Case& c : cases) {
        onQuelmCallbackError(nullptr, nullptr, c.count, c.words, c.message);
        const auto lines = collector->take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.text);
        EXPECT_EQ(lines[0].channel, "QuelmEngine");
        EXPECT_EQ(lines[0].level, Zelk::Core::Log::Error);
    }
    // The second argument tells the two kinds apart: 0 is system memory, 1 video memory.
    onQuelmCallbackOutOfMemory(nullptr, 0);
    onQuelmCallbackOutOfMemory(nullptr, 1);
    const auto lines = collector->take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Out of System Memory");
    EXPECT_EQ(lines[1].text, "Out of Video Memory");
    EXPECT_EQ(lines[1].level, Zelk::Core::Log::Warning);
}

// An error reported for a handle stays with it, in order, for its owner to fail on; one for
// no handle is only logged.
TEST_F(GraphHandleTest, errorsReportedForAHandleAreKeptByIt)
{
    GraphHandle handle = context->createHandle(someLinkedBytes());
    EXPECT_TRUE(handle.errors().empty());
    // The engine handle leads to the object through its user data, and the text is kept in the
    // form in which it is logged. The middle call has no handle, so its error must not turn up
    // between the two.
    onQuelmCallbackError(handle.handle(), nullptr, 0, nullptr, "image input 7: out of memory");
    onQuelmCallbackError(nullptr, nullptr, 0, nullptr, "no handle");
    onQuelmCallbackError(handle.handle(), nullptr, 0, nullptr, "node 3");
    EXPECT_EQ(handle.errors(), (std::vector<std::string>{"Error during rendering (image input 7: out of memory)",
                                                         "Error during rendering (node 3)"}));
}

TEST_F(GraphHandleTest, refusedBufferLeavesANullHandleWhoseDestructionCallsNothing)
{
    const size_t before = shared.snapshot().size();
    {
        // An empty buffer has no data, so the back end answers with a null handle. The destructor
        // must notice that, since without an engine handle there is no parent context to restore
        // and nothing to release.
        GraphHandle handle = context->createHandle(LinkedBuffer{});
        EXPECT_EQ(handle.handle(), nullptr);
    }
    EXPECT_EQ(callsAfter(before), (std::vector<std::string>{"quelmHandleInit 0 resources"}));
}

} // namespace
