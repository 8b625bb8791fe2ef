/*
 * Feeds files from disk to libzip through a callback source, checking what is read against the
 * listing. MemberSources::add makes one MemberReading per file and passes its address to libzip,
 * which then drives open, read and close through readMember. A system error or a mismatch ends in
 * fail(), which keeps the reason in the reading, where MemberSources::problem() finds it later.
 */
#include "platform/mdl_runtime/src/archives/ListedMembers.h"

#include "platform/mdl_runtime/src/zip/ZipLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mdlrt {

namespace {

// Device and inode reveal a file replaced under the same path; size and modification time reveal
// one rewritten in place.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

zip_int64_t readMember(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto& reading = *static_cast<MemberReading*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: return reading.open() ? 0 : -1;
    case ZIP_SOURCE_READ: return reading.read(data, std::size_t(length));
    case ZIP_SOURCE_CLOSE: reading.close(); return 0;
    case ZIP_SOURCE_STAT: {
        // What the listing saw, as libzip's own file source tells it.
        if (length < sizeof(zip_stat_t))
            return -1;
        auto* stat = static_cast<zip_stat_t*>(data);
        zipApi().zip_stat_init(stat);
        stat->size = zip_uint64_t(reading.file().listed.st_size);
        stat->mtime = reading.file().listed.st_mtim.tv_sec;
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
        if (length < 2 * sizeof(int))
            return -1;
        // libzip takes two ints here, its own error code and then the errno, which is 0 for a
        // changed file.
        const int codes[2] = {ZIP_ER_READ, reading.systemError()};
        std::memcpy(data, codes, sizeof codes);
        return 2 * sizeof(int);
    }
    case ZIP_SOURCE_FREE: return 0; // the reading belongs to MemberSources
    // No seek command is offered, so the data can only be read from front to back.
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
    default: return -1;
    }
}

} // namespace

MemberReading::~MemberReading()
{
    close();
}

bool MemberReading::fail(int systemError)
{
    m_errno = systemError;
    m_problem = systemError ? "cannot read '" + m_file.path.string() + "': " + std::strerror(systemError)
                            : "'" + m_file.path.string() + "' changed while it was read";
    close();
    return false;
}

// True, with the problem told, when the open file is no longer the one listed.
bool MemberReading::changed()
{
    struct stat now {};
    if (fstat(m_fd, &now) != 0) {
        fail(errno);
        return true;
    }
    if (sameFile(now, m_file.listed))
        return false;
    fail(0);
    return true;
}

bool MemberReading::open()
{
    m_read = 0;
    // O_NOFOLLOW makes the open fail if a symbolic link has taken the file's place since the
    // listing.
    m_fd = ::open(m_file.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0)
        return fail(errno);
    return !changed();
}

std::int64_t MemberReading::read(void* data, std::size_t size)
{
    ssize_t count;
    do
        count = ::read(m_fd, data, size);
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        fail(errno);
        return -1;
    }
    m_read += std::uint64_t(count);
    // Past the listed size the file has grown; at its end it must be as listed still.
    const auto listedSize = std::uint64_t(m_file.listed.st_size);
    // With 10 bytes listed, reads of 8 and 4 fail at 12, and a read of 8 followed by the end fails
    // as too short.
    if (m_read > listedSize || (count == 0 && m_read != listedSize)) {
        fail(0);
        return -1;
    }
    // The right byte count does not rule out a rewrite of equal length, so the end triggers a
    // second fstat.
    return count == 0 && changed() ? -1 : count;
}

void MemberReading::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 lets fail(), libzip's close command and the destructor each call this
    // without closing a descriptor twice.
    m_fd = -1;
}

zip_source_t* MemberSources::add(zip_t* zip, const ListedFile& file)
{
    // Held by pointer, so the address given to libzip stays valid when the vector grows.
    m_readings.push_back(std::make_unique<MemberReading>(file));
    return zipApi().zip_source_function(zip, readMember, m_readings.back().get());
}

std::optional<std::string> MemberSources::problem() const
{
    for (const auto& reading : m_readings)
        if (!reading->problem().empty())
            return reading->problem();
    return std::nullopt;
}

} // namespace mdlrt
