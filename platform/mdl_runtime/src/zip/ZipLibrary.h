#pragma once
// The libzip functions the runtime calls to write MDL archives and to check MDLE files (reading
// archives goes through ZipReader). Only the header's declarations are used: the runtime does
// not link libzip, which brings libcrypto and costs every action's start-up more than the rest
// of the runtime's libraries; Debian's library is opened the first time one of those needs it.

#include <zip.h>

#include <string>

namespace mdlrt {

#define MDLRT_ZIP_FUNCTIONS(X)                                                                                         \
    X(zip_close) X(zip_dir_add) X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_fclose) X(zip_file_add)     \
    X(zip_file_extra_field_get_by_id) X(zip_file_set_dostime) X(zip_file_set_external_attributes) X(zip_fopen_index) X(zip_fread)           \
    X(zip_get_name) X(zip_get_num_entries) X(zip_open) X(zip_open_from_source) X(zip_set_file_compression)          \
    X(zip_source_buffer) X(zip_source_file) X(zip_source_file_create) X(zip_source_free) X(zip_source_function)   \
    X(zip_stat_index) X(zip_stat_init) X(zip_strerror)

struct ZipApi {
#define MDLRT_ZIP_POINTER(name) decltype(&::name) name = nullptr;
    MDLRT_ZIP_FUNCTIONS(MDLRT_ZIP_POINTER)
#undef MDLRT_ZIP_POINTER
};

// Opens the named library and resolves every function; false with the reason in error when
// the library or one of the functions is missing.
bool loadZipApi(const char* library, ZipApi& api, std::string& error);

// Debian's libzip ("libzip.so.4"), loaded on the first call and kept for the process; null
// when it cannot be used, with the reason in error.
const ZipApi* zipLibrary(std::string& error);

// The functions, once zipLibrary() gave them: every ZIP handle comes from them.
const ZipApi& zipApi();

} // namespace mdlrt
