// Swap chains on an X server (the one of DISPLAY, else an Xvfb this program starts): creation,
// back-buffer acquisition up to the maximum with and without a time-out, presentation of a
// foreign back buffer and re-creation at a new size.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "krx/renderer/CommandList.h"
#include "krx/renderer/Renderer.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/swapchains/DeviceSwapchains.h"
#include "krx/vulkan/VulkanBackend.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

namespace {

// An Xvfb of its own when the environment names no display; it lives as long as the program.
class XServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
            return;
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        server = ::fork();
        if (server == 0) {
            ::close(pipe[0]);
            const std::string fd = std::to_string(pipe[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        // The server writes its display number and a newline once it accepts connections.
        std::string number;
        char byte = 0;
        while (server > 0 && ::read(pipe[0], &byte, 1) == 1 && byte != '\n')
            number += byte;
        ::close(pipe[0]);
        if (byte == '\n' && !number.empty())
            ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override
    {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }

private:
    pid_t server = -1;
};
const auto* xServer = ::testing::AddGlobalTestEnvironment(new XServer);

class SwapchainPresentTest : public LavapipeDeviceTest {
protected:
    void SetUp() override
    {
        LavapipeDeviceTest::SetUp();
        display = XOpenDisplay(nullptr);
        if (display)
            createRegisteredDevice();
    }
    void TearDown() override
    {
        for (KRXVkSwapchain* swapchain : swapchains)
            device->destroySwapchain(device->userData, swapchain);
        releaseDevice();
        for (Window window : windows)
            XDestroyWindow(display, window);
        if (display)
            XCloseDisplay(display);
        manager->unregisterInterface("swapchainTimeout", 8);
        LavapipeDeviceTest::TearDown();
    }

    KRXVkSwapchain* swapchain(uint32_t width, uint32_t height)
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        windows.push_back(window);
        const KRXSwapChainDesc desc{width, height, uint64_t(window), reinterpret_cast<uint64_t>(display), 0, 0};
        auto* created = static_cast<KRXVkSwapchain*>(device->createSwapchain(device->userData, &desc));
        if (created)
            swapchains.push_back(created);
        return created;
    }
    // Clears the back buffer and presents it (or any back-buffer pointer) in one submission.
    void present(KRXVkSwapchain* swapchain, KRXBackBuffer* back, uint32_t texture)
    {
        KRXCommandList* list = nullptr;
        renderer->acquireCommandLists(1, &list);
        auto* context = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
        struct {
            uint32_t texture, baseMip, mipCount, baseLayer, layerCount, aspect;
            uint64_t before, after;
            float value[4];
        } clear{texture, 0, 1, 0, 1, 1, 0x1, 0x8000000, {0, 1, 0, 1}};
        std::memcpy(reinterpret_cast<KRXCommandRecordFn>(list->operations[20])(context, 1), &clear, sizeof clear);
        void** targets = static_cast<void**>(reinterpret_cast<KRXCommandRecordFn>(list->operations[32])(context, 2));
        targets[0] = swapchain;
        targets[1] = back;
        const KRXSubmissionTicket ticket = renderer->submit(0, nullptr, 1, &list);
        renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    }
    // An image below the maximum, acquired with a time-out of 0: the driver may need a moment.
    static KRXBackBuffer* acquireSoon(KRXVkSwapchain* s)
    {
        KRXBackBuffer* back = nullptr;
        for (int attempt = 0; attempt < 200 && !back; ++attempt) {
            back = s->acquireBackBuffer(s);
            if (!back)
                ::usleep(1000);
        }
        return back;
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (const auto& message : sink.messages)
            n += message.text == text;
        return n;
    }

    Display* display = nullptr;
    std::vector<Window> windows;
    std::vector<KRXVkSwapchain*> swapchains;
};

#define KRX_REQUIRE_WINDOW_DEVICE()                                                                             \
    do {                                                                                                        \
        if (!display)                                                                                           \
            GTEST_SKIP() << "no X display and no Xvfb";                                                         \
        if (!device)                                                                                            \
            GTEST_SKIP() << skipReason();                                                                       \
    } while (0)

TEST_F(SwapchainPresentTest, AcquisitionStopsAtTheMaximumUntilAnImageIsPresented)
{
    KRX_REQUIRE_WINDOW_DEVICE();
    KRXVkSwapchain* s = swapchain(64, 48);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(s->width, 64u);
    EXPECT_EQ(s->height, 48u);
    EXPECT_TRUE(s->presentFamilies & 1);
    std::vector<KRXBackBuffer*> held;
    for (const uint64_t timeout : {0ull, 5000000ull}) {
        manager->registerInterface("swapchainTimeout", 8, &timeout);
        while (held.size() < s->maxHeld) {
            KRXBackBuffer* back = acquireSoon(s);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->width, 64u);
            held.push_back(back);
        }
        EXPECT_EQ(s->acquireBackBuffer(s), nullptr) << timeout; // at the maximum, also after 5 ms
    }
    // The next execution creates the back buffers' textures; presenting gives an image back.
    present(s, held[0], held[0]->texture);
    EXPECT_EQ(s->held, s->maxHeld - 1);
    EXPECT_NE(acquireSoon(s), nullptr);
    for (const auto& message : sink.messages)
        EXPECT_GT(message.level, KRX_LOG_ERROR) << message.text;
}

TEST_F(SwapchainPresentTest, ForeignAndPresentedBackBuffersAreRefused)
{
    KRX_REQUIRE_WINDOW_DEVICE();
    KRXVkSwapchain* first = swapchain(32, 32);
    KRXVkSwapchain* second = swapchain(32, 32);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    KRXBackBuffer* back = acquireSoon(first);
    ASSERT_NE(back, nullptr);
    present(second, back, back->texture); // another swap chain's back buffer
    EXPECT_EQ(count("Attempted to present an invalid back buffer."), 1);
    EXPECT_EQ(first->held, 1u);
    present(first, back, back->texture);
    EXPECT_EQ(first->held, 0u);
    present(first, back, 0); // already presented
    EXPECT_EQ(count("Attempted to present an invalid back buffer."), 2);
}

TEST_F(SwapchainPresentTest, ResizedWindowsGetARemadeSwapchainOfTheirNewSize)
{
    KRX_REQUIRE_WINDOW_DEVICE();
    KRXVkSwapchain* s = swapchain(40, 30);
    ASSERT_NE(s, nullptr);
    KRXBackBuffer* back = acquireSoon(s);
    ASSERT_NE(back, nullptr);
    present(s, back, back->texture);
    XResizeWindow(display, windows.back(), 80, 20);
    XSync(display, False);
    // The driver reports the old swap chain out of date (or suboptimal) and it is made anew.
    for (int attempt = 0; attempt < 4 && back && back->width != 80; ++attempt) {
        back = acquireSoon(s);
        if (back)
            present(s, back, back->texture);
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 80u);
    EXPECT_EQ(back->height, 20u);
    EXPECT_EQ(s->held, 0u);
}

} // namespace
