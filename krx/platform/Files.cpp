#include "krx/platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelk::KRX::Platform {

namespace {

bool writeExactly(int fd, const void* data, uint64_t size)
{
    auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<uint64_t>(written);
    }
    return true;
}

// Creates "<folder>/tmpXXXXXX" and writes the bytes into it; the path on success.
bool writeTemporaryIn(const std::string& folder, const void* data, uint64_t size, std::string* path)
{
    std::string pattern = folder + "/tmpXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const bool ok = writeExactly(fd, data, size);
    if (::close(fd) != 0 || !ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    *path = pattern;
    return true;
}

bool copyFileContents(const std::string& from, std::string* data)
{
    int fd = -1;
    uint64_t size = 0;
    if (!openFileForReading(from.c_str(), &fd, &size))
        return false;
    data->resize(size);
    const bool ok = readExactly(fd, data->data(), size);
    closeFile(fd);
    return ok;
}

} // namespace

bool openFileForReading(const char* path, int* fd, uint64_t* size)
{
    const int opened = ::open(path, O_RDONLY | O_CLOEXEC);
    if (opened < 0)
        return false;
    struct stat info {};
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        return false;
    }
    *fd = opened;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool readExactly(int fd, void* data, uint64_t size)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<uint64_t>(got);
    }
    return true;
}

void closeFile(int fd)
{
    ::close(fd);
}

bool replaceFile(const char* target, const void* data, uint64_t size)
{
    if (size > maxWholeFileSize)
        return false;
    std::error_code error;
    const std::filesystem::path tempDir = std::filesystem::temp_directory_path(error);
    if (error)
        return false;
    std::string temporary;
    if (!writeTemporaryIn(tempDir.string(), data, size, &temporary))
        return false;
    if (std::rename(temporary.c_str(), target) == 0)
        return true;
    if (errno != EXDEV) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Another file system: stage the bytes beside the target, where rename is atomic.
    std::string bytes;
    const bool copied = copyFileContents(temporary, &bytes);
    ::unlink(temporary.c_str());
    if (!copied)
        return false;
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (folder.empty())
        folder = ".";
    std::string staged;
    if (!writeTemporaryIn(folder.string(), bytes.data(), bytes.size(), &staged))
        return false;
    if (std::rename(staged.c_str(), target) != 0) {
        ::unlink(staged.c_str());
        return false;
    }
    return true;
}

} // namespace Zelk::KRX::Platform
