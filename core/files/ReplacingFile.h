#pragma once
// The one way the program writes a file: a new file beside it, renamed over it when complete.

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace Zelk::Core {

// Writes a new file under a temporary name, "<prefix><pid>_<random>", created with
// O_CREAT|O_EXCL|O_NOFOLLOW: nothing planted at that name (a link above all) is ever opened,
// and the random end cannot be guessed. commit() renames it over the destination: a kill or a
// full disk leaves the former file (or none), never a cut one, and a link at the destination
// is replaced, never followed. open() first removes the temporaries of the prefix whose
// process no longer runs.
// Call open, then write (or write to descriptor() directly), then commit. A file not
// committed is removed by discard() or the destructor. After a failure every call fails, and
// error() holds the errno of the first one.
class ReplacingFile
{
public:
    // Keep: the folder is fresh and its names are someone else's (an archive's members), so no
    // name there is taken for a leftover.
    enum class Leftovers { Remove, Keep };

    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // `temporaryPrefix` is a path without its "<pid>_<random>" end; empty means
    // "<destination>.tmp-", beside the destination, its name cut to fit (fittedFileName) when
    // the destination's is long. It must name a folder on the
    // destination's file system, so that the rename is one step. The file gets the mode of
    // any new file (0666 less the umask).
    [[nodiscard]] bool open(const std::string& destination, const std::string& temporaryPrefix = {},
              Leftovers leftovers = Leftovers::Remove);
    [[nodiscard]] bool write(const void* data, std::size_t size);
    // After open: each write's bytes are handed to the disk as they come (sync_file_range),
    // not all at the sync before the output's rename, so that the disk writes a large file
    // while the program makes the rest of it (bytes written to descriptor() are not).
    void writeBackAsWritten() { m_writeBack = true; }
    // With `sync`, the bytes reach the disk before the rename.
    [[nodiscard]] bool commit(bool sync = false);
    void discard();

    int descriptor() const { return m_fd; }
    const std::string& temporaryPath() const { return m_temporary; }
    int error() const { return m_error; }
    // The system's words for error() ("No space left on device").
    std::string reason() const;

private:
    bool fail(int error);

    std::string m_destination;
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_writeBack = false;
    off_t m_written = 0;
};

// The whole content through a ReplacingFile with the default prefix. False, with the system's
// reason, when the temporary cannot be made or written, or the rename fails (a folder at
// `path`); the temporary is gone then.
[[nodiscard]] bool replaceFileContent(const std::string& path, const void* data, std::size_t size, std::string& reason);

} // namespace Zelk::Core
