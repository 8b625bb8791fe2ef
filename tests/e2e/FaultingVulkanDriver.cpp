// A Vulkan driver that faults as soon as the loader calls it, as a broken driver does: the
// program's render engine dies while it starts.
#include <csignal>
#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) int vk_icdNegotiateLoaderICDInterfaceVersion(std::uint32_t*)
{
    std::raise(SIGSEGV);
    return 0;
}

__attribute__((visibility("default"))) void* vk_icdGetInstanceProcAddr(void*, const char*)
{
    std::raise(SIGSEGV);
    return nullptr;
}

} // extern "C"
