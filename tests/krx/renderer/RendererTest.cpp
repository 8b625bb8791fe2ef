/*
 * Drives the renderer against fake devices whose completions a test can hold back and release one
 * at a time. That makes each stage of a submission observable: a test submits, waits until the
 * work is executed, allows completion for the ticket's slot and then waits for it to complete.
 * Calls that should block run on a second thread, are seen to time out, and are then freed by such
 * a completion. Held completions must be released before a test waits for them, or the wait does
 * not end. Further tests cover device registration, the object pools, the idle behaviour of the
 * render thread and unloading.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/krx/KrxRenderer.h"
#include "krx/resources/LayeredResourceTable.h"

namespace {

using namespace std::chrono_literals;

// Linux lists the threads of a process under /proc/self/task, with the name of each in its comm
// file. A thread that ends before its file is opened contributes an empty name, which matches
// nothing the tests look for.
std::vector<std::string> krxThreadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

int krxCountThreads(const std::string& name)
{
    int count = 0;
    for (const std::string& each : krxThreadNames())
        count += each == name;
    return count;
}

TEST_F(KrxRendererTest, RenderThreadLivesWhileTheRendererIsLoaded)
{
    // The kernel keeps 15 characters of a thread name, which is exactly the length of this text.
    // Polling is needed because the thread may not have run far enough to set its name.
    EXPECT_TRUE(eventually([] { return krxCountThreads("Vumo Render Thr") == 1; })); // it names itself
    unloadRenderer();
    // Polled as well, since an ended thread can stay listed for a moment.
    EXPECT_TRUE(eventually([] { return krxCountThreads("Vumo Render Thr") == 0; }));
}

TEST_F(KrxRendererTest, EmptySubmissionWithoutDevicesCompletes)
{
    const KRXSubmissionTicket ticket = renderer->submitAndWait(0, nullptr, 0, nullptr);
    // The low half of a ticket is the index of its submission slot, so it has to lie below the
    // number of slots.
    EXPECT_LT(uint32_t(ticket), KRX_SUBMISSION_SLOTS);
    // At least executed, not exactly: with no device to wait for, the submission may already have
    // moved on to complete.
    EXPECT_GE(renderer->getSubmissionState(ticket), uint32_t(KRX_SUBMISSION_EXECUTED));
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(renderer->getSubmissionState(ticket), uint32_t(KRX_SUBMISSION_COMPLETE));
    renderer->waitIdle();
}

TEST_F(KrxRendererTest, DeviceRegistrationErrors)
{
    KrxFakeDevice& first = device;
    // Has to be set before the registration at slot 3, which is the one meant to fail for want of
    // the device's renderer interface.
    silent.answersRenderer = false;
    renderer->registerDevice(8, &second.device);
    renderer->registerDevice(2, &first.device);
    renderer->registerDevice(2, &second.device);
    renderer->registerDevice(3, &silent.device);

    EXPECT_TRUE(logged("Unable to register device at slot 8, maximum device count is 8"));
    EXPECT_TRUE(logged("A device is already registered at slot 2"));
    EXPECT_TRUE(logged("Unable to get device renderer interface"));
    // A single attach shows that the second registration at slot 2 was turned away without
    // disturbing the device already there.
    EXPECT_EQ(first.calls(), std::vector<std::string>{"attach 2"});
    EXPECT_TRUE(second.calls().empty());
    EXPECT_EQ(renderer->getDevice(2), &first.device);
    // Slot 3 was refused its device, 8 is the first index out of range and 0xFFFFFFFF is the
    // largest one; each must answer null.
    const uint32_t emptySlots[] = {3, 8, 0xFFFFFFFFu};
    for (uint32_t slot : emptySlots)
        EXPECT_EQ(renderer->getDevice(slot), nullptr) << slot;
}

TEST_F(KrxRendererTest, SubmissionStatesAndTickets)
{
    // With completions held back, the submission stops at executed and its state can be read
    // without a race.
    device.completeAll(false);
    renderer->registerDevice(0, &device.device);

    const KRXSubmissionTicket ticket = submitEmpty();
    renderer->waitSubmission(ticket, KRX_SUBMISSION_EXECUTED);
    EXPECT_EQ(renderer->getSubmissionState(ticket), uint32_t(KRX_SUBMISSION_EXECUTED));

    // A ticket carries the slot index in its low 32 bits and the slot's generation in its high 32
    // bits. For example, 0x0000000300000005 would be slot 5 in generation 3.
    const uint32_t index = uint32_t(ticket);
    const uint64_t generation = ticket >> 32;
    struct Case {
        KRXSubmissionTicket ticket;
        uint32_t state;
    };
    const Case cases[] = {
        {ticket, KRX_SUBMISSION_EXECUTED},
        {((generation + 1) << 32) | index, KRX_SUBMISSION_NONE}, // invented, ahead of the slot
        {(generation << 32) | 64, KRX_SUBMISSION_NONE},          // no such slot
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderer->getSubmissionState(c.ticket), c.state) << std::hex << c.ticket;
    renderer->waitSubmission((generation << 32) | 64, KRX_SUBMISSION_COMPLETE); // returns at once

    // The device is told the slot index, not the whole ticket; its recorded calls use the same
    // number.
    device.allowCompletion(index);
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(renderer->getSubmissionState(ticket), uint32_t(KRX_SUBMISSION_COMPLETE));
    // The full list of calls also proves that nothing ran twice and that no list or context was
    // passed for an empty submission.
    EXPECT_EQ(device.calls(), (std::vector<std::string>{"attach 0", "execute " + std::to_string(index) +
                                                            " lists 0 contexts 0",
                                                        "retire " + std::to_string(index)}));
}

TEST_F(KrxRendererTest, SixtyFifthSubmissionWaitsForAFreeSlot)
{
    device.completeAll(false);
    renderer->registerDevice(0, &device.device);
    std::vector<KRXSubmissionTicket> tickets;
    // Fills every slot, and since no completion is allowed, none of them can become free on its
    // own.
    for (uint32_t i = 0; i < KRX_SUBMISSION_SLOTS; ++i)
        tickets.push_back(submitEmpty());

    // Runs on its own thread because the call blocks. The future of std::async waits in its
    // destructor, so the completion below must be allowed before the test can end.
    auto sixtyFifth = std::async(std::launch::async, [&] { return submitEmpty(); });
    EXPECT_EQ(sixtyFifth.wait_for(50ms), std::future_status::timeout);

    // A slot from the middle is freed, so the waiting submission cannot be relying on the oldest
    // one to finish.
    const uint32_t freed = uint32_t(tickets[10]);
    device.allowCompletion(freed);
    ASSERT_EQ(sixtyFifth.wait_for(10s), std::future_status::ready);
    const KRXSubmissionTicket reused = sixtyFifth.get();
    EXPECT_EQ(uint32_t(reused), freed);
    // Reusing a slot raises its generation by one, which is what lets the renderer tell the old
    // ticket from the new one.
    EXPECT_EQ(reused >> 32, (tickets[10] >> 32) + 1);
    // The old ticket of the reused slot reads as complete; its neighbours are still executed.
    EXPECT_EQ(renderer->getSubmissionState(tickets[10]), uint32_t(KRX_SUBMISSION_COMPLETE));
    EXPECT_EQ(renderer->getSubmissionState(tickets[9]), uint32_t(KRX_SUBMISSION_EXECUTED));

    // The remaining submissions are still held back, and waitIdle could not return until they are
    // released.
    device.completeAll(true);
    renderer->waitIdle();
    EXPECT_EQ(renderer->getSubmissionState(reused), uint32_t(KRX_SUBMISSION_COMPLETE));
}

TEST_F(KrxRendererTest, LaterSubmissionMayRetireFirst)
{
    device.completeAll(false);
    renderer->registerDevice(0, &device.device);
    const KRXSubmissionTicket first = submitEmpty();
    const KRXSubmissionTicket second = submitEmpty();
    // Only the second submission may finish. If retirement went strictly in order, the wait below
    // would hang on the first.
    device.allowCompletion(uint32_t(second));
    renderer->waitSubmission(second, KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(renderer->getSubmissionState(first), uint32_t(KRX_SUBMISSION_EXECUTED));
    device.completeAll(true);
    renderer->waitIdle();
    EXPECT_EQ(renderer->getSubmissionState(first), uint32_t(KRX_SUBMISSION_COMPLETE));
}

TEST_F(KrxRendererTest, CallbacksRunAroundTheDevices)
{
    device.completeAll(false);
    renderer->registerDevice(0, &device.device);
    KRXCommandList* list = nullptr;
    KRXResourceContext* context = nullptr;
    renderer->acquireCommandLists(1, &list);
    renderer->acquireResourceContexts(1, &context);
    ASSERT_TRUE(list && context);
    EXPECT_EQ(list->context.target, 1u);
    // A list arrives with its built-in context already installed in its operations table.
    EXPECT_EQ(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT], &list->context);

    struct Seen {
        KrxFakeDevice* device;
        IKRXRenderer* renderer;
        // All bits set means that the ticket is not known yet. It is atomic because the test
        // thread stores it while the render thread reads it.
        std::atomic<KRXSubmissionTicket> ticket{~0ull};
        std::vector<std::string> events{};
    } seen{&device, renderer};
    auto note = [](void* userData, uint32_t reason) {
        auto* s = static_cast<Seen*>(userData);
        // Each event records the reason, the device's latest call and the submission state at that
        // moment, so one string fixes where the callback falls in the sequence.
        s->events.push_back(std::to_string(reason) + " after " + s->device->calls().back() + " state " +
                            std::to_string(s->renderer->getSubmissionState(s->ticket)));
    };
    // The nodes live on this stack, so the test must not return before both callbacks have run.
    KRXCallbackNode listExecuted{&seen, note, nullptr};
    KRXCallbackNode contextRetired{&seen, note, nullptr};
    list->context.executionCallbacks = &listExecuted;
    context->state.retirementCallbacks = &contextRetired;

    // The device holds the execution until the test knows the ticket.
    device.onExecute = [&](uint32_t) {
        // Without this hold the callback could run before submit has returned, and would then ask
        // for the state of a ticket that is still unset.
        eventually([&] { return seen.ticket.load() != ~0ull; });
    };
    const KRXSubmissionTicket ticket = renderer->submit(1, &context, 1, &list);
    EXPECT_EQ(list->context.submitted, 1);
    EXPECT_EQ(context->state.submitted, 1);
    seen.ticket = ticket;
    renderer->waitSubmission(ticket, KRX_SUBMISSION_EXECUTED);
    device.allowCompletion(uint32_t(ticket));
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    // The list of events has no lock of its own, so it is read only once the renderer has gone
    // idle.
    renderer->waitIdle();

    const std::string index = std::to_string(uint32_t(ticket));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0], "1 after execute " + index + " lists 1 contexts 1 state 2"); // 3 comes after
    EXPECT_EQ(seen.events[1], "1 after retire " + index + " state 4");
    // The callback chain is emptied after use, so the next user of this list does not inherit it.
    EXPECT_EQ(list->context.executionCallbacks, nullptr);
}

TEST_F(KrxRendererTest, UnregisteringWaitsForSubmissionsAndTellsListeners)
{
    device.completeAll(false);
    renderer->registerDevice(1, &device.device);
    struct Heard {
        // Starts at a slot number that cannot occur, so a listener that was never called is
        // noticed.
        uint32_t slot = 99;
        KRXDevice* device = nullptr;
    } heard;
    // The listener takes a plain function pointer, so the lambda captures nothing and reaches its
    // result through userData.
    const KRXDeviceUnregisterListener listener{&heard, [](void* userData, uint32_t slot, KRXDevice* gone) {
                                                   static_cast<Heard*>(userData)->slot = slot;
                                                   static_cast<Heard*>(userData)->device = gone;
                                               }};
    manager->addListener("IKRXDeviceUnregisterInterface", sizeof listener, &listener);
    const KRXSubmissionTicket ticket = submitEmpty();

    auto unregistering = std::async(std::launch::async, [&] { renderer->unregisterDevice(1); });
    EXPECT_EQ(unregistering.wait_for(50ms), std::future_status::timeout);
    // The device must stay attached for as long as one of its submissions is in flight.
    EXPECT_EQ(device.count("detach"), 0);
    device.allowCompletion(uint32_t(ticket));
    ASSERT_EQ(unregistering.wait_for(10s), std::future_status::ready);
    manager->removeListener("IKRXDeviceUnregisterInterface", sizeof listener, &listener);

    EXPECT_EQ(heard.slot, 1u);
    EXPECT_EQ(heard.device, &device.device);
    // The detach comes last, after the device has retired the submission.
    EXPECT_EQ(device.calls().back(), "detach");
    EXPECT_EQ(renderer->getDevice(1), nullptr);
}

TEST_F(KrxRendererTest, UnloadExecutesPendingSubmissions)
{
    renderer->registerDevice(0, &device.device);
    std::vector<KRXSubmissionTicket> tickets;
    for (int i = 0; i < 20; ++i)
        tickets.push_back(submitEmpty());
    // Calls the module entry directly, where 1 unloads and 0 loads, so the flag loaded has to be
    // kept in step by hand here and after the reload.
    krxRendererModuleEntry(manager, 1); // the device stays registered: nothing waits before the join
    loaded = false;
    // One attach plus no detach gives 1: unloading drops the registration without telling the
    // device.
    EXPECT_EQ(device.count("attach 0") + device.count("detach"), 1);
    int executed = 0;
    int retired = 0;
    for (const std::string& call : device.calls()) {
        // Searching backwards from position 0 finds a match only at the very start, so this is a
        // test for a prefix.
        executed += call.rfind("execute", 0) == 0;
        retired += call.rfind("retire", 0) == 0;
    }
    EXPECT_EQ(executed, 20);
    EXPECT_EQ(retired, 20);

    // The registration ended with the module: a new load starts with the slot free.
    krxRendererModuleEntry(manager, 0);
    loaded = true;
    // The interface is requested again, so that the calls below go to the newly loaded module.
    krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    EXPECT_EQ(renderer->getDevice(0), nullptr);
    renderer->registerDevice(0, &second.device);
    EXPECT_EQ(renderer->getDevice(0), &second.device);
}

TEST_F(KrxRendererTest, PollingYieldsThenSleepsWhileTheDeviceIsBusy)
{
    device.completeAll(false);
    renderer->registerDevice(0, &device.device);
    const KRXSubmissionTicket ticket = submitEmpty();
    renderer->waitSubmission(ticket, KRX_SUBMISSION_EXECUTED);
    // Reset only after the submission was executed, so that the counts cover the polling for
    // completion and not the work before it.
    KrxThreadUtilsProbe::yields = 0;
    KrxThreadUtilsProbe::sleeps = 0;
    // Sleeping starts after about a millisecond of incomplete polling rounds.
    EXPECT_TRUE(eventually([] { return KrxThreadUtilsProbe::sleeps.load() > 3; }));
    // Sleeps are read before yields. Both counters only grow, so rounds that run between the two
    // reads cannot make the comparison fail.
    const uint64_t sleeps = KrxThreadUtilsProbe::sleeps.load();
    // Every round yields; the render thread keeps polling while we read, so the round that
    // has slept may not have yielded yet.
    EXPECT_GE(KrxThreadUtilsProbe::yields.load() + 1, sleeps);
    EXPECT_EQ(KrxThreadUtilsProbe::lastSleep.load(), 50u);
    device.allowCompletion(uint32_t(ticket));
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);

    // With nothing in flight the thread waits instead of polling.
    std::this_thread::sleep_for(5ms);
    const uint64_t idleYields = KrxThreadUtilsProbe::yields.load();
    std::this_thread::sleep_for(20ms);
    // One further yield is tolerated for a round that was still ending; steady polling over 20 ms
    // would add many more.
    EXPECT_LE(KrxThreadUtilsProbe::yields.load(), idleYields + 1);
}

TEST_F(KrxRendererTest, PoolsGrowInStepsAndHandOutLowIndicesFirst)
{
    struct Case {
        const char* kind;
        uint32_t step;
        uint32_t (*committed)();
        void* (*acquire)(IKRXRenderer*);
    };
    // One entry counts as committed before anything is acquired and is not handed out. For command
    // lists the count therefore goes from 1 to 129 after 128 acquisitions, and the next one raises
    // it to 257; for resource contexts it goes 1, 33, 65.
    const Case cases[] = {
        {"command lists", 128, Zelk::KRX::committedCommandLists,
         [](IKRXRenderer* r) -> void* {
             KRXCommandList* list = nullptr;
             r->acquireCommandLists(1, &list);
             return list;
         }},
        {"resource contexts", 32, Zelk::KRX::committedResourceContexts,
         [](IKRXRenderer* r) -> void* {
             KRXResourceContext* context = nullptr;
             r->acquireResourceContexts(1, &context);
             return context;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.committed(), 1u);
        void* previous = nullptr;
        for (uint32_t i = 1; i <= c.step; ++i) {
            void* object = c.acquire(renderer);
            ASSERT_NE(object, nullptr);
            // Nothing has been returned to the pool yet, so rising addresses mean rising indices.
            EXPECT_GT(object, previous);
            previous = object;
        }
        EXPECT_EQ(c.committed(), c.step + 1);
        EXPECT_NE(c.acquire(renderer), nullptr); // one more than the first step
        EXPECT_EQ(c.committed(), 2 * c.step + 1);
    }
    KRXCommandList* none[1] = {reinterpret_cast<KRXCommandList*>(1)};
    renderer->acquireCommandLists(0, none); // count 0 touches nothing
    EXPECT_EQ(none[0], reinterpret_cast<KRXCommandList*>(1));
}

TEST_F(KrxRendererTest, RetiredObjectsComeBackFirst)
{
    KRXCommandList* lists[2] = {};
    renderer->acquireCommandLists(2, lists);
    // Only the second list is submitted. The first stays with the test, so just one list can come
    // back.
    renderer->submitAndWait(0, nullptr, 1, &lists[1]);
    renderer->waitIdle();
    KRXCommandList* again = nullptr;
    renderer->acquireCommandLists(1, &again);
    EXPECT_EQ(again, lists[1]);
    // The mark left by the earlier submission must be gone, as the list is being handed out
    // afresh.
    EXPECT_EQ(again->context.submitted, 0);
}

TEST_F(KrxRendererTest, ExhaustedPoolWaitsForInFlightWorkElseAnswersNull)
{
    device.completeAll(false);
    renderer->registerDevice(0, &device.device);
    // One entry of the pool is reserved, so this takes every list there is: 8191, the number in
    // the message below.
    std::vector<KRXCommandList*> lists(KRX_POOL_CAPACITY - 1);
    renderer->acquireCommandLists(uint32_t(lists.size()), lists.data());
    ASSERT_NE(lists.back(), nullptr);
    EXPECT_EQ(Zelk::KRX::committedCommandLists(), KRX_POOL_CAPACITY);

    // Putting one list in flight gives the next acquisition something to wait for; the test holds
    // all the others and returns none.
    const KRXSubmissionTicket ticket = renderer->submit(0, nullptr, 1, &lists[5]);
    auto waiting = std::async(std::launch::async, [&] {
        KRXCommandList* list = nullptr;
        renderer->acquireCommandLists(1, &list);
        return list;
    });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    device.allowCompletion(uint32_t(ticket));
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), lists[5]);

    // Nothing is in flight any more, so waiting could not help and the call must answer null. The
    // variable starts as a non-null marker to show that the answer was written.
    KRXCommandList* none = reinterpret_cast<KRXCommandList*>(1);
    renderer->acquireCommandLists(1, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(logged("All 8191 command lists are in use"));
}

} // namespace

namespace {

TEST_F(KrxRendererTest, UnregisteringReportsTheSlotsUnreleasedResourcesUnlessDisabled)
{
    IKRXLayeredResourceTable* layered = nullptr;
    krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &layered);
    layered->registerLayer(1, 0, nullptr); // the layer number is the device slot
    const uint32_t kept = layered->allocateHandle(KRX_LAYERED_BUFFER, 1u << 1);
    // Belongs to slot 2, so unregistering slot 1 must not report it.
    layered->allocateHandle(KRX_LAYERED_TEXTURE, 1u << 2); // another slot's
    const std::string report =
        "Unreleased resource KRXLayeredResourceType_Buffer (handle " + std::to_string(kept) + ")";
    auto reports = [&] {
        int count = 0;
        for (const auto& message : sink.messages)
            count += message.category == "IKRXLayeredResourceTable" && message.text.rfind("Unreleased", 0) == 0;
        return count;
    };

    struct Case {
        uint32_t disabled;
        int reports;
    };
    // The buffer stays unreleased through both passes, so the second is silent because of the
    // setting alone. The renderer is not reloaded in between, so a changed value takes effect
    // while it runs.
    for (const Case& c : {Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.disabled);
        sink.messages.clear();
        manager->registerInterface("disableDeviceReleaseCheck", sizeof c.disabled, &c.disabled);
        renderer->registerDevice(1, &device.device);
        renderer->unregisterDevice(1);
        EXPECT_EQ(reports(), c.reports);
        if (c.reports) {
            EXPECT_EQ(sink.messages[0].text, report);
            EXPECT_EQ(sink.messages[0].level, uint32_t(KRX_LOG_WARNING));
        }
    }
    unloadRenderer(); // it keeps the setting's block until then
    manager->unregisterInterface("disableDeviceReleaseCheck", sizeof(uint32_t));
}

} // namespace
