#pragma once
// The manifest element of an archive (IManifest): its fields in their order.

#include "mi/Runtime.h"
#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"

namespace mdlrt {

// A new manifest of the fields, owned by the caller (as IMdl_archive_api::get_manifest gives it).
const mi::neuraylib::IManifest* makeManifest(ManifestFields fields);

} // namespace mdlrt
