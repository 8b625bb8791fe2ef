#pragma once
// A read-only ZIP archive (the public PKWARE APPNOTE format) for the runtime's archive reading,
// so that reading an MDL archive needs no more than zlib: members stored or deflated, ZIP64
// sizes and offsets, one disk. Opening reads the end record and the whole central directory and
// refuses an archive whose records leave the file or contradict each other; reading a member
// checks its local header against the central one, its size and its CRC. Two members of one
// name are refused: each reader would pick its own copy.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mdlrt {

struct ZipMember {
    std::string name;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint64_t localHeader = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint8_t system = 0; // the high byte of "version made by" (3 = Unix)
    uint32_t externalAttributes = 0;
};

class ZipReader {
public:
    // False with the reason when the file, from `start` on, is no readable single-disk ZIP
    // (offsets inside it count from `start`, as in a container with a header of its own).
    bool open(const std::string& path, std::string& error, uint64_t start = 0);
    // Whether the last open read a whole central directory and refused it for a name stored
    // twice: the file is a ZIP, but none to read.
    bool refusedDuplicate() const { return m_duplicate; }

    const std::vector<ZipMember>& members() const { return m_members; }
    // Leaves out the members whose names `skip` takes, as if the directory did not list them;
    // skipped() names them, in directory order.
    void skipMembers(const std::function<bool(const std::string& name)>& skip);
    const std::vector<std::string>& skipped() const { return m_skipped; }
    // The member with exactly this name.
    std::optional<std::size_t> find(const std::string& name) const;
    // Hands the member's bytes to sink in chunks (a false answer stops the reading); false when
    // the member is damaged, encrypted or compressed by another method, or sink stopped.
    bool read(std::size_t index, const std::function<bool(const char*, std::size_t)>& sink) const;
    // The member's bytes whole, or false as above.
    bool read(std::size_t index, std::string& data) const;

private:
    std::string m_path;
    uint64_t m_start = 0;
    uint64_t m_fileSize = 0;
    uint64_t m_dataEnd = 0; // where the central directory starts
    std::vector<ZipMember> m_members;
    std::vector<std::string> m_skipped;
    bool m_duplicate = false;
};

} // namespace mdlrt
