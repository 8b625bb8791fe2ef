#include "krx/services/FileSystemUtils.h"

#include <filesystem>
#include <string>

#include "krx/services/StretchyArray.h"
#include "krx/platform/Files.h"

namespace {

char* fsUtilsTempPath(const KRXAllocator* allocator, const char* name)
{
    if (!allocator)
        return nullptr;
    // TMPDIR may name anything: without a temporary folder there is no path.
    std::error_code error;
    std::filesystem::path path = std::filesystem::temp_directory_path(error);
    if (error)
        return nullptr;
    if (name)
        path /= std::filesystem::path(name);
    return Zelk::KRX::stretchyText(allocator, path.string().c_str());
}

std::filesystem::path fsUtilsFromUtf8(const char* text)
{
    const std::string bytes = text ? text : "";
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

char* fsUtilsJoinPath(const KRXAllocator* allocator, const char* first, const char* second)
{
    if (!allocator)
        return nullptr;
    const std::u8string joined = (fsUtilsFromUtf8(first) / fsUtilsFromUtf8(second)).u8string();
    return Zelk::KRX::stretchyText(allocator, std::string(joined.begin(), joined.end()).c_str());
}

int32_t fsUtilsReadFile(const char* path, const KRXAllocator* allocator, KRXFileData* out)
{
    if (!out)
        return -3;
    *out = {0, nullptr};
    if (!allocator || !path)
        return -3;
    int fd = -1;
    uint64_t size = 0;
    if (!Zelk::KRX::Platform::openFileForReading(path, &fd, &size))
        return -3; // missing, unreadable, or not a regular file (directories included)
    if (size > Zelk::KRX::Platform::maxWholeFileSize) {
        Zelk::KRX::Platform::closeFile(fd);
        return -3;
    }
    void* block = allocator->allocate(allocator->userData, size, 16);
    if (!block || !Zelk::KRX::Platform::readExactly(fd, block, size)) {
        if (block)
            allocator->release(allocator->userData, block);
        Zelk::KRX::Platform::closeFile(fd);
        return -3;
    }
    Zelk::KRX::Platform::closeFile(fd);
    *out = {size, block};
    return 0;
}

int32_t fsUtilsWriteFile(const char* path, const KRXFileData* contents)
{
    if (!path || !contents || (contents->size && !contents->data))
        return -3;
    return Zelk::KRX::Platform::replaceFile(path, contents->data, contents->size) ? 0 : -3;
}

constexpr IKRXFileSystemUtils fsUtilsTable = {fsUtilsTempPath, fsUtilsJoinPath, fsUtilsReadFile, fsUtilsWriteFile};

} // namespace

void krxFileSystemUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXFileSystemUtils", sizeof(IKRXFileSystemUtils), &fsUtilsTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXFileSystemUtils", sizeof(IKRXFileSystemUtils));
}
