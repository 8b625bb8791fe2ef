#pragma once
// The MDLE writer (IMdle_api): one material with everything it needs in one file.

#include "platform/mdl_runtime/src/resources/ImageCodecs.h"

#include "mi/MdlElements.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

class MdleApi final : public mi::base::Interface_implement<mi::neuraylib::IMdle_api> {
public:
    // Compiles a main module's text on its own: false with the compiler's errors.
    using MainCheck = std::function<bool(const std::string& text, std::vector<std::string>& errors)>;

    MdleApi(std::shared_ptr<const ImageCodecs> codecs, MainCheck check)
        : m_codecs(std::move(codecs)), m_check(std::move(check)) {}

    // "Mdle_data" {prototype_name (material definition, material instance, or function
    // definition or call returning material), defaults (expression list or none), annotations
    // (block or none), thumbnail_path ("" or a file), user_files (none)}. 0 written; -1 invalid
    // parameters; -2 the prototype is missing or not a material; -3 a default names no
    // parameter or has another type; -4 the material cannot be printed self-contained, or
    // its main module does not compile (a varying argument of a uniform parameter); -5 a
    // resource cannot be written; -6 the file cannot be written. Nothing is left at the
    // target on failure.
    mi::Sint32 export_mdle(mi::neuraylib::ITransaction* transaction, const char* fileName, const mi::IStructure* data,
                           mi::neuraylib::IMdl_execution_context* context) const override;

private:
    std::shared_ptr<const ImageCodecs> m_codecs;
    MainCheck m_check;
};

} // namespace mdlrt
