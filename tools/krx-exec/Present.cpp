// krx-exec present: a window on the X display, a swap chain on it, N frames cleared to one
// colour in a render pass and presented, and the window's centre pixel read back with XGetImage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krx/renderer/CommandList.h"
#include "krx/renderer/Renderer.h"
#include "krx/vulkan/swapchains/DeviceSwapchains.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/DeviceRun.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

// The render pass leaves the back buffer in this state, ready for the present command that follows
// it.
constexpr uint64_t statePresent = 0x8000000;

// sscanf returns the number of values it converted: "1,0.5,0" gives 3 and passes, "1,0.5" gives 2
// and fails. A failed parse may already have written part of rgb.
bool parseColour(const std::string& text, float rgb[3])
{
    return std::sscanf(text.c_str(), "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

// Renders one frame into the acquired back buffer and presents it; false when none was acquired.
bool presentFrame(KrxTools::DeviceRun& run, KRXVkSwapchain* swapchain, const float rgb[3])
{
    // Nothing has been recorded yet when this fails, so the early return leaves no half-built
    // frame.
    KRXBackBuffer* back = swapchain->acquireBackBuffer(swapchain);
    if (!back)
        return false;
    run.renderPass(1, {back->texture, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x4, {rgb[0], rgb[1], rgb[2], 1.0f}, 0x1,
                       statePresent});
    run.record(24, 2, 4);
    // The 16 bytes of the command hold two 8-byte pointers, the swap chain first and the acquired
    // back buffer second.
    auto* present = static_cast<void**>(run.record(32, 3, 16));
    present[0] = swapchain;
    present[1] = back;
    run.submit({});
    // Opens the next frame straight after the submit, so that the following call, or the teardown
    // after the last one, finds a frame begun.
    run.beginFrame();
    return true;
}

} // namespace

namespace KrxExec {

using namespace KrxTools;

int present(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t width = 0, height = 0, frames = 0;
    float rgb[3] = {};
    if (!parse(arguments, {"--size", "--frames", "--color"}, &args) || !args.positional.empty() ||
        !args.option("--size") || !parseSize(*args.option("--size"), &width, &height) || !args.option("--frames") ||
        !parseCount(*args.option("--frames"), &frames) || !args.option("--color") ||
        !parseColour(*args.option("--color"), rgb)) {
        std::fprintf(stderr, "usage: krx-exec present --size WxH --frames N --color R,G,B\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "krx-exec: cannot open the X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, window);
    // Waits until the server has handled the creation and mapping of the window, before the swap
    // chain is built on it.
    XSync(display, False);
    // Stays 1 on each failing path below and becomes 0 only after the pixel has been read. The
    // pixel is printed, not compared with the requested colour.
    int result = 1;
    {
        DeviceRun run(manager);
        if (!run.ready()) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
            std::fprintf(stderr, "krx-exec: no Vulkan device\n");
            return 1;
        }
        // The window and the display connection travel as plain 64-bit integers, so both must stay
        // open for as long as the swap chain exists.
        const KRXSwapChainDesc desc{width, height, uint64_t(window), reinterpret_cast<uint64_t>(display), 0, 0};
        auto* swapchain = static_cast<KRXVkSwapchain*>(run.device()->createSwapchain(run.device()->userData, &desc));
        uint32_t presented = 0;
        // Stops at the first frame without a back buffer, which leaves presented below frames and
        // leads to the message with both counts.
        while (swapchain && presented < frames && presentFrame(run, swapchain, rgb))
            ++presented;
        if (swapchain)
            run.device()->destroySwapchain(run.device()->userData, swapchain);
        if (presented == frames) {
            XSync(display, False);
            XImage* image = XGetImage(display, window, int(width / 2), int(height / 2), 1, 1, AllPlanes, ZPixmap);
            if (image) {
                const unsigned long pixel = XGetPixel(image, 0, 0);
                // Scales one channel to 0..255 whatever its width. The loop finds the lowest set
                // bit of the mask: for 0xf800 shift is 11 and bits is 31, so a stored 16 gives 16
                // * 255 / 31 = 131.6, printed as 132. A zero mask skips the loop and divides by 1,
                // giving 0.
                auto channel = [&](unsigned long mask) {
                    int shift = 0;
                    while (mask && !(mask >> shift & 1))
                        ++shift;
                    const unsigned long bits = mask >> shift;
                    return unsigned(std::lround(double((pixel & mask) >> shift) * 255.0 / double(bits ? bits : 1)));
                };
                std::printf("window pixel: %u %u %u\n", channel(image->red_mask), channel(image->green_mask),
                            channel(image->blue_mask));
                XDestroyImage(image);
                result = 0;
            } else {
                std::fprintf(stderr, "krx-exec: the window could not be read\n");
            }
        } else {
            std::fprintf(stderr, "krx-exec: %u of %u frames were presented\n", presented, frames);
        }
    }
    // The inner block has ended by now, so the DeviceRun is gone before the window and the
    // connection it drew to are closed.
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return result;
}

} // namespace KrxExec
