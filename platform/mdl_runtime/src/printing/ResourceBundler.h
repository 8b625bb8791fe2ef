#pragma once
// Where the printer's resource values go when a module or MDLE file is written: with
// bundling, every resource is written into one folder (file resources copied, canvas images
// encoded) and referenced relative to the module; without, file resources are referenced
// where they lie on the MDL search paths. See README.md, "Bundled resources".

#include "platform/mdl_runtime/src/resources/ImageCodecs.h"
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

#include <map>
#include <string>
#include <vector>

namespace mdlrt {

class ResourceBundler {
public:
    // `folder`: where bundled files go; `reference`: the path prefix the text uses for them
    // ("./", "./resources/"). `codecs` may be null (canvas images are then refused).
    ResourceBundler(nl::ITransaction* transaction, const ImageCodecs* codecs, std::string folder, std::string reference);
    // Without bundling: files are referenced through the first MDL search root that holds
    // them, or relative to `moduleFolder` when they lie below it.
    ResourceBundler(nl::ITransaction* transaction, std::vector<std::string> searchRoots, std::string moduleFolder);

    // The printer's hook.
    std::optional<std::string> path(const nl::IValue_resource& value, std::string& error);
    ResourcePrinter printer()
    {
        return [this](const nl::IValue_resource& value, std::string& error) { return path(value, error); };
    }

    // Files written so far, as names inside the folder, in order.
    const std::vector<std::string>& written() const { return m_written; }
    // Removes the files written so far (a failed export leaves nothing behind).
    void discard();
    // Whether a resource could not be written.
    bool failed() const { return m_failed; }

private:
    // The file behind a resource element, or the canvas of an image without a file (and the
    // image element's name).
    bool source(const std::string& element, std::string& file, mi::base::Handle<const nl::ICanvas>& canvas,
                std::string& image, std::string& error) const;
    std::optional<std::string> bundle(const std::string& element, std::string& error);
    std::optional<std::string> locate(const std::string& element, std::string& error) const;

    nl::ITransaction* m_transaction;
    const ImageCodecs* m_codecs = nullptr;
    bool m_bundle = true;
    std::string m_folder;
    std::string m_reference;
    std::vector<std::string> m_roots;
    std::map<std::string, std::string> m_bySource; // file path or image element -> name
    std::map<std::string, std::string> m_byName;   // case-folded name -> file path or image element
    std::vector<std::string> m_written;
    bool m_failed = false;
};

} // namespace mdlrt
