#pragma once
// The MDLE writer (IMdle_api): one material with everything it needs in one file.

#include "platform/mdl_sdk/src/ImageCodecs.h"

#include "mi/MdlElements.h"

#include <memory>

namespace mdlrt {

class MdleApi final : public mi::base::Interface_implement<mi::neuraylib::IMdle_api> {
public:
    explicit MdleApi(std::shared_ptr<const ImageCodecs> codecs) : m_codecs(std::move(codecs)) {}

    // "Mdle_data" {prototype_name (material definition, material instance, or function
    // definition or call returning material), defaults (expression list or none), annotations
    // (block or none), thumbnail_path ("" or a file), user_files (none)}. 0 written; -1 invalid
    // parameters; -2 the prototype is missing or not a material; -3 a default names no
    // parameter or has another type; -4 the material cannot be printed self-contained; -5 a
    // resource cannot be written; -6 the file cannot be written. Nothing is left at the
    // target on failure.
    mi::Sint32 export_mdle(mi::neuraylib::ITransaction* transaction, const char* fileName, const mi::IStructure* data,
                           mi::neuraylib::IMdl_execution_context* context) const override;

private:
    std::shared_ptr<const ImageCodecs> m_codecs;
};

} // namespace mdlrt
