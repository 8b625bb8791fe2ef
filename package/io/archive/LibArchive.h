#pragma once
// The libarchive functions the 7z reader calls, opened on first use instead of linked.

#include "core/libraries/SystemLibrary.h"

#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace Zelk::Archive {

// The libarchive functions the 7z reader calls. Only the headers' declarations are used: the
// program does not link libarchive, which with the eight libraries it brings costs every
// action's start-up, while only packages read from 7z archives need it; the library is
// opened on first use instead.
#define ZELK_LIBARCHIVE_FUNCTIONS(X)                                                                                   \
    X(archive_read_new) X(archive_read_free) X(archive_read_support_format_7zip) X(archive_read_open_memory)         \
    X(archive_read_next_header) X(archive_read_data) X(archive_read_data_skip) X(archive_error_string)               \
    X(archive_entry_pathname_utf8) X(archive_entry_pathname_w) X(archive_entry_filetype) X(archive_entry_size_is_set) \
    X(archive_entry_size)

struct LibArchiveApi
{
#define ZELK_LIBARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    ZELK_LIBARCHIVE_FUNCTIONS(ZELK_LIBARCHIVE_POINTER)
#undef ZELK_LIBARCHIVE_POINTER
};

// Opens the named library and resolves every function; the table names the library or the
// first function missing when it cannot be used. A library that loads stays loaded.
Core::SystemLibraryTable<LibArchiveApi> loadLibArchiveApi(const char* library);

// The system's libarchive ("libarchive.so.13"), loaded on the first call and kept for the
// process; null when it cannot be used, with the reason in error.
const LibArchiveApi* libArchive(QString& error);

} // namespace Zelk::Archive
