#include "linker/api/ApiHandle.h"

#include "linker/core/LinkerCore.h"
#include "package/io/archive/ArchiveReader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace Dyx::Linker::Api {

namespace {

constexpr std::u16string_view ContentFolder = u"assemblies/content/";
// "assemblies/content/0000/": what a resource path handed to slot 6 starts after.
constexpr size_t ContentFolderWithNumber = 24;

bool isArchiveBytes(const uint8_t* data, uint64_t size)
{
    return size >= 2 && data[0] == '7' && data[1] == 'z';
}

std::u16string lastComponent(std::u16string_view name)
{
    const size_t slash = name.rfind(u'/');
    return std::u16string(slash == std::u16string_view::npos ? name : name.substr(slash + 1));
}

std::string utf16ToUtf8(const char16_t* text)
{
    std::string out;
    for (; *text; ++text) {
        uint32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads a whole existing file; false when it cannot be opened.
bool readInputFile(const std::string& path, Detail::ByteBuffer& buffer)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    buffer.resize(length > 0 ? uint64_t(length) : 0);
    // A short read is left to the assembly reader, which finds a truncated assembly.
    if (length > 0)
        buffer.resize(std::fread(buffer.data(), 1, size_t(length), file));
    std::fclose(file);
    return true;
}

} // namespace

int ApiHandle::addFile(const char* path, uint32_t tag)
{
    return addFileBytes(std::string(path), std::string(path), tag);
}

int ApiHandle::addFileW(const char16_t* path, uint32_t tag)
{
    size_t length = 0;
    while (path[length])
        ++length;
    // The raw bytes of the 16-bit characters: never the key of a narrow path.
    std::string key(reinterpret_cast<const char*>(path), 2 * length);
    return addFileBytes(key, utf16ToUtf8(path), tag);
}

int ApiHandle::addFileBytes(const std::string& key, const std::string& nativePath, uint32_t tag)
{
    auto stored = key.empty() ? m_inputs.end() : m_inputs.find(key);
    if (stored == m_inputs.end()) {
        Detail::ByteBuffer bytes;
        if (nativePath.empty() || !readInputFile(nativePath, bytes))
            return FileNotOpened;
        stored = m_inputs.emplace(key, std::move(bytes));
    }
    Detail::Linker& linker = ensureLinker();
    const Detail::ByteBuffer& bytes = stored->second;
    if (bytes.empty()) {
        // The reader would take size 0 as "size from the header", with no header to read.
        linker.core.settings().addMessage(2, Dyx::Vuv::TruncatedAssembly, "Truncated assembly file");
        return InputRefused;
    }
    if (!isArchiveBytes(bytes.data(), bytes.size()))
        return linker.core.addAssembly(bytes.data(), bytes.size(), tag) ? Success : InputRefused;
    // The archive's bytes go once its members are stored on their own.
    Detail::ByteBuffer archive = std::move(stored->second);
    m_inputs.erase(stored);
    return addArchive(archive.data(), archive.size(), tag);
}

int ApiHandle::addMemory(const void* data, size_t size, uint32_t tag, int* wasArchive)
{
    return addBytes(static_cast<const uint8_t*>(data), size, tag, wasArchive);
}

int ApiHandle::addBytes(const uint8_t* data, uint64_t size, uint32_t tag, int* wasArchive)
{
    Detail::Linker& linker = ensureLinker();
    if (!isArchiveBytes(data, size))
        return linker.core.addAssembly(data, size, tag) ? Success : InputRefused;
    if (wasArchive)
        *wasArchive = 1;
    return addArchive(data, size, tag);
}

int ApiHandle::addArchive(const void* data, size_t size, uint32_t tag)
{
    Dyx::Vuv::ArchiveReader reader(data, size);
    if (!reader.isOpen())
        return ArchiveFailed;
    Detail::Linker& linker = ensureLinker();
    uint32_t added = 0;
    std::vector<char16_t> nameChars;
    for (uint32_t index = 0; index < reader.fileCount(); ++index) {
        if (!reader.fileName(index, nameChars))
            return ArchiveFailed;
        const std::u16string name(nameChars.begin(), nameChars.end());
        const std::u16string_view view(name);
        if (!view.starts_with(ContentFolder))
            continue;
        Dyx::Vuv::ArchiveBuffer member;
        if (!reader.extract(index, member))
            return ArchiveFailed;
        if (view.ends_with(u".qlmasm")) {
            Detail::ByteBuffer& bytes = m_inputs.emplace(std::string(), Detail::ByteBuffer())->second;
            bytes.resize(member.length);
            if (member.length)
                std::memcpy(bytes.data(), member.pointer.get(), member.length);
            if (bytes.empty()) {
                linker.core.settings().addMessage(2, Dyx::Vuv::TruncatedAssembly, "Truncated assembly file");
                return InputRefused;
            }
            if (!linker.core.addAssembly(bytes.data(), bytes.size(), tag))
                return InputRefused;
            ++added;
            if (auto slot = callback<MemberCallback>(AssemblySlot)) {
                std::u16string file = lastComponent(view);
                file.resize(file.size() - 7);
                slot(this, file.c_str(), bytes.data(), size_t(bytes.size()));
            }
        } else if (view.ends_with(u".xml")) {
            if (auto slot = callback<DescriptionCallback>(DescriptionSlot)) {
                std::string text(reinterpret_cast<const char*>(member.pointer.get()), size_t(member.length));
                std::u16string file = lastComponent(view);
                file.resize(file.size() - 4);
                slot(this, file.c_str(), text.c_str());
            }
        } else if (member.length != 0) {
            const void* bytes = member.pointer.get();
            if (auto slot = callback<MemberCallback>(ResourcePathSlot)) {
                // A name too short for the numbered folder is handed on whole after the content folder.
                const size_t skip = name.size() > ContentFolderWithNumber ? ContentFolderWithNumber : ContentFolder.size();
                const std::u16string path(view.substr(skip));
                slot(this, path.c_str(), bytes, size_t(member.length));
            } else if (auto fileSlot = callback<MemberCallback>(ResourceSlot)) {
                fileSlot(this, lastComponent(view).c_str(), bytes, size_t(member.length));
            }
        }
    }
    return added == 0 ? ArchiveWithoutAssembly : Success;
}

} // namespace Dyx::Linker::Api
