#pragma once
// Where the printer's resource values go when a module or MDLE file is written: with
// bundling, every resource is written into one folder (file resources copied as they are
// printed, canvas images encoded after the print) and referenced relative to the module;
// without, file resources are referenced where they lie on the MDL search paths. See
// README.md, "Bundled resources".

#include "platform/mdl_runtime/src/resources/ImageCodecs.h"
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

#include <functional>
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

    // Encodes the canvas images the print named, in the order it named them: the long part
    // of a write, so it follows the print and tells `done` the part of their pixel bytes
    // encoded as the rows of each are encoded, rising. False with the reason in `error` at
    // the first that fails.
    bool encodeImages(const std::function<void(float)>& done, std::string& error);

    // The files of the write, as names inside the folder, in the order the print named them
    // (canvas images are there once encodeImages has written them).
    const std::vector<std::string>& written() const { return m_written; }
    // Removes the files written so far (a failed export leaves nothing behind).
    void discard();
    // Whether a resource could not be written.
    bool failed() const { return m_failed; }

private:
    // The file behind a resource element (for a sequence or tile set its pattern, and its files
    // in `members`), or the canvas of an image without a file (and the
    // image element's name).
    bool source(const std::string& element, std::string& file, std::vector<std::string>& members,
                mi::base::Handle<const nl::ICanvas>& canvas, std::string& image, std::string& error) const;
    std::optional<std::string> bundle(const std::string& element, std::string& error);
    // Copies every file of a sequence or tile set; the path of its pattern among them.
    std::optional<std::string> bundleSet(const std::string& pattern, const std::vector<std::string>& members,
                                         std::string& error);
    std::optional<std::string> locate(const std::string& element, std::string& error) const;

    nl::ITransaction* m_transaction;
    const ImageCodecs* m_codecs = nullptr;
    bool m_bundle = true;
    std::string m_folder;
    std::string m_reference;
    std::vector<std::string> m_roots;
    std::map<std::string, std::string> m_bySource; // file path or image element -> name
    std::map<std::string, std::string> m_byName;   // case-folded name -> file path or image element
    // Canvas images named by the print, not yet encoded.
    struct PendingImage {
        std::string element;
        std::string name;
        mi::base::Handle<const nl::ICanvas> canvas;
    };
    std::vector<PendingImage> m_pending;
    std::vector<std::string> m_written;
    bool m_failed = false;
};

} // namespace mdlrt
