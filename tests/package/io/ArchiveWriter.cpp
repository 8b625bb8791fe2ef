/*
 * Builds a 7z archive in memory with libarchive. write7z hands the address of its local byte array
 * to the open call, and libarchive passes that address to appendToArray with each block of output.
 * The bytes are complete only once the archive has been closed.
 */
#include "ArchiveWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace VornikTest {

namespace {

la_ssize_t appendToArray(archive*, void* array, const void* buffer, size_t length)
{
    static_cast<QByteArray*>(array)->append(static_cast<const char*>(buffer), qsizetype(length));
    // Reporting the full length tells libarchive that the whole block was taken.
    return la_ssize_t(length);
}

} // namespace

QByteArray write7z(const std::vector<ArchiveMember>& members, ArchiveCompression compression)
{
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    const char* method = compression == ArchiveCompression::Store   ? "store"
                         : compression == ArchiveCompression::Deflate ? "deflate"
                                                                      : "lzma2";
    archive_write_set_format_option(a, "7zip", "compression", method);
    archive_write_open(a, &out, nullptr, appendToArray, nullptr);
    for (const ArchiveMember& member : members) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = member.name.toUtf8();
        archive_entry_set_pathname_utf8(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size has to be known before the header is written.
        archive_entry_set_size(entry, member.bytes.size());
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(a));
        if (!member.bytes.isEmpty())
            archive_write_data(a, member.bytes.constData(), size_t(member.bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the 7z directory through the callback, so it must come before out is
    // returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

} // namespace VornikTest
