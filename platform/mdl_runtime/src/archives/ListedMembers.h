#pragma once
// The files of a folder being packed into an archive, as listed, and the reading of each into
// its member, which fails when the file is not the one listed or changes while it is read.

#include <zip.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mdlrt {

// A file or folder of the packed folder, with what lstat said of it when the folder was listed.
// A link to a file inside the packed folder is listed as its target: `source` is then the
// target, which is read, and `listed` what stat said of it; the member keeps the link's name.
struct ListedFile
{
    std::filesystem::path path;
    struct stat listed {};
    std::filesystem::path source = path;

    bool isFolder() const { return S_ISDIR(listed.st_mode); }
};

// Reads one listed file. The file opened must be the one listed (device, inode, size and
// modification time to the nanosecond), must give exactly its listed size and must be the
// same when its end is reached: another process that rewrites it meanwhile fails the reading,
// and no torn member is packed. The reading keeps a reference to `file`, not a copy: the
// listing must outlive it (MemberSources holds the readings while libzip holds the archive).
class MemberReading
{
public:
    explicit MemberReading(const ListedFile& file) : m_file(file) {}
    ~MemberReading();
    MemberReading(const MemberReading&) = delete;
    MemberReading& operator=(const MemberReading&) = delete;

    [[nodiscard]] bool open();
    // Bytes read into `data`, 0 at the end of the file, -1 when the reading fails.
    std::int64_t read(void* data, std::size_t size);
    void close();

    // Why the reading failed ("'<file>' changed while it was read"), empty while it did not.
    const std::string& problem() const { return m_problem; }
    // The system's error of a failed open or read, 0 for a change.
    int systemError() const { return m_errno; }
    const ListedFile& file() const { return m_file; }

private:
    bool fail(int systemError);
    bool changed();

    const ListedFile& m_file;
    int m_fd = -1;
    std::uint64_t m_read = 0;
    std::string m_problem;
    int m_errno = 0;
};

// The libzip sources of an archive's listed files. The readings live here, not in the
// sources, so that what failed can be told once libzip has closed or discarded the archive:
// keep this object until then.
class MemberSources
{
public:
    // A source reading the file for `zip`; null when libzip cannot make one.
    zip_source_t* add(zip_t* zip, const ListedFile& file);
    // The problem of the first reading that failed; none when none did.
    std::optional<std::string> problem() const;

private:
    std::vector<std::unique_ptr<MemberReading>> m_readings;
};

} // namespace mdlrt
