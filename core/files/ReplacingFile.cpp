/*
 * Writes a file under a unique temporary name and renames it over the destination in commit. State
 * lies in the descriptor and the temporary's name: both are set while a write is under way, and
 * discard clears them. Each failure goes through fail, which keeps the first error and removes the
 * temporary, so callers can chain open, write and commit and read the reason afterwards.
 */
#include "core/files/ReplacingFile.h"

#include "core/files/FileNames.h"
#include "core/files/ProcessTemporaries.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

// Creates a new file "<base>_<random>" where no file or link stood; -1 (errno set) on failure.
int createUniqueFile(const std::string& base, std::string& path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // sizeof counts the closing zero byte, so the 62 characters give indexes 0 to 61.
    std::uniform_int_distribution<int> letter(0, int(sizeof(kLetters)) - 2);
    const std::string testEnd = testTemporaryEnd();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = base + '_';
        if (attempt == 0 && !testEnd.empty())
            path += testEnd;
        else
            for (int i = 0; i < 8; ++i)
                path += kLetters[letter(random)];
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; any other error would meet the next name too.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::fail(int error)
{
    // A call without an open file and without an earlier error passes 0, which becomes EIO so that
    // a failure never reads as success.
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    discard();
    return false;
}

bool ReplacingFile::open(const std::string& destination, const std::string& temporaryPrefix, Leftovers leftovers)
{
    namespace fs = std::filesystem;
    discard();
    m_error = 0;
    m_destination = destination;
    const fs::path prefix(temporaryPrefix.empty() ? destination + ".tmp-" : temporaryPrefix);
    const fs::path folder = prefix.has_parent_path() ? prefix.parent_path() : fs::path(".");
    // Room for the pid and the random end within the system's limit of a name.
    const std::string name = fittedFileName(prefix.filename().string(), NAME_MAX - 20);
    // What killed writes of this prefix left goes; writes still running keep theirs.
    if (leftovers == Leftovers::Remove)
        removeStaleTemporaries(folder.string(), name);
    m_fd = createUniqueFile((folder / processTemporaryName(name)).string(), m_temporary);
    if (m_fd < 0) {
        // The last name tried was not created here, so it is cleared before fail, whose discard
        // would unlink it.
        m_temporary.clear();
        return fail(errno);
    }
    return true;
}

bool ReplacingFile::write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return fail(m_error);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is reported as a full disk; otherwise the loop might never
        // end.
        if (written <= 0)
            return fail(written < 0 ? errno : ENOSPC);
        bytes += written;
        size -= std::size_t(written);
        // m_written is still the offset where this chunk begins, so it grows only after the call.
        // The result is ignored, as this only starts the writing early.
        if (m_writeBack)
            (void)::sync_file_range(m_fd, m_written, written, SYNC_FILE_RANGE_WRITE);
        m_written += written;
    }
    return true;
}

bool ReplacingFile::commit(bool sync)
{
    if (m_fd < 0)
        return fail(m_error);
    if (sync && ::fsync(m_fd) != 0)
        return fail(errno);
    // Cleared before the close, so that discard does not close the same number again after a
    // failure, when it may already belong to another file.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        return fail(errno);
    // The temporary name is gone after the rename; left set, the next discard would unlink
    // whatever stands there.
    m_temporary.clear();
    return true;
}

// May be called repeatedly. It leaves m_error alone, so reason still answers after a failure.
void ReplacingFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_writeBack = false;
    m_written = 0;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

std::string ReplacingFile::reason() const
{
    return std::generic_category().message(m_error);
}

bool replaceFileContent(const std::string& path, const void* data, std::size_t size, std::string& reason)
{
    ReplacingFile file;
    if (file.open(path) && file.write(data, size) && file.commit())
        return true;
    reason = file.reason();
    return false;
}

} // namespace Zelk::Core
