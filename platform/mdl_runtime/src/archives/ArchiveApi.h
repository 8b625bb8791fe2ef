#pragma once
// MDL archives (".mdr"): a ZIP whose first entry is the text file MANIFEST and whose other
// entries are the files of one package folder named after the archive. See README.md.

#include "mi/Runtime.h"
#include "platform/mdl_runtime/src/RuntimeLog.h"
#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mdlrt {

// Reading one archive member (for module resolution inside ".mdr" files): false when the file
// is not a readable MDL archive, has no such member, or the member is damaged or larger than
// `maxBytes`. An archive of more members than extraction takes, one holding a member name twice,
// and a member above `maxBytes` also say so in `problem` (the archive is there, but refused).
bool readArchiveMember(const std::string& archive, const std::string& member, std::string& data,
                       std::size_t maxBytes = std::size_t(64) << 20, std::string* problem = nullptr);
// The same for any ZIP container, with or without a MANIFEST: an MDLE file (its ZIP after the
// MDLE header) or an MDL archive.
bool readZipMember(const std::string& file, const std::string& member, std::string& data,
                   std::size_t maxBytes = std::size_t(64) << 20);

// Whether a ZIP container holds a plain file of that (safe) member name.
bool hasZipMember(const std::string& file, const std::string& member);
// The names of a container's plain files: an MDL archive's when it reads as extraction reads
// it, an MDLE file's (its ZIP after the MDLE header); none for a file that is neither.
std::vector<std::string> containerFiles(const std::string& file);

// Checks the modules of a package before it is packed: `folder` holds the package
// `packageName` ("::p"), `modules` are the MDL names of its modules. Adds the manifest fields
// that describe them ("exports.*", "dependency"); false refuses the archive, with the reasons
// in `errors`.
using PackageInspector = std::function<bool(const std::string& folder, const std::string& packageName,
                                            const std::vector<std::string>& modules, ManifestFields& fields,
                                            std::vector<std::string>& errors)>;

class ArchiveApi final : public mi::base::Interface_implement<mi::neuraylib::IMdl_archive_api> {
public:
    explicit ArchiveApi(std::shared_ptr<const RuntimeLog> log, PackageInspector inspector = {})
        : m_log(std::move(log)), m_inspector(std::move(inspector)) {}
    mi::Sint32 create_archive(const char* directory, const char* archive, const mi::IArray* fields) override;
    mi::Sint32 extract_archive(const char* archive, const char* directory) override;
    const mi::neuraylib::IManifest* get_manifest(const char* archive) override;

private:
    std::shared_ptr<const RuntimeLog> m_log;
    PackageInspector m_inspector;
};

} // namespace mdlrt
