/*
 * Reads resource files into memory and passes them to the loaded image plug-ins, and has the same
 * plug-ins write canvases to disk. Inspecting, decoding and encoding share one pattern: take a
 * snapshot of the codec list, try the codecs in the order they were added, and stop at the first
 * that succeeds. When none does, the caller gets the reason of the last one tried, or a general
 * message if that one gave none. The mutex guards only the list, so it is not held while a plug-in
 * works.
 */
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"

#include "core/files/SpecialFile.h"
#include "platform/mdl_runtime/src/archives/ArchiveApi.h"
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"
#include "platform/mdl_runtime/src/GenericData.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <string_view>

namespace mdlrt {
namespace {

namespace fs = std::filesystem;
namespace nl = mi::neuraylib;
using mi::base::Handle;

// Resource files larger than this are refused unread.
constexpr std::uintmax_t maxResourceFileBytes = std::uintmax_t(256) << 20;

// The error_code overload gives false, not an exception, when the status cannot be read.
bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// "<container>:<member>" split at the first colon whose left part is an existing file.
bool splitContainerName(const std::string& file, std::string& container, std::string& member)
{
    // For "C:/lib/a.mdr:tex/b.png" the first colon leaves "C", normally no file, so the search
    // goes on to the second, giving "C:/lib/a.mdr" and "tex/b.png". A colon at the very end is
    // passed over, as the member would be empty.
    for (std::size_t colon = file.find(':'); colon != std::string::npos; colon = file.find(':', colon + 1))
        if (colon + 1 < file.size() && isRegularFile(file.substr(0, colon))) {
            container = file.substr(0, colon);
            member = file.substr(colon + 1);
            return true;
        }
    return false;
}

// A fresh text for a plug-in to put its reason in.
Handle<mi::IString> makeText()
{
    // The handle takes over the reference create returns, and get_interface adds one for the text,
    // which thus outlives data. If creation fails the result is a null handle, which textOf
    // accepts.
    Handle<mi::base::IInterface> data(GenericDataFactory().create("String"));
    return Handle<mi::IString>(data ? data->get_interface<mi::IString>() : nullptr);
}

std::string textOf(const Handle<mi::IString>& text)
{
    // A missing text becomes an empty one, which makes the callers fall back to their general
    // message.
    return text && text->get_c_str() ? text->get_c_str() : "";
}

} // namespace

ImageCodecs::ImageCodecs() : m_images(createImageApi()) {}

ImageCodecs::~ImageCodecs() = default;

void ImageCodecs::add(Handle<const IImage_plugin> plugin, std::shared_ptr<void> library)
{
    std::lock_guard lock(m_mutex);
    m_codecs.push_back({std::move(library), std::move(plugin)});
}

bool ImageCodecs::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_codecs.empty();
}

std::vector<ImageCodecs::Codec> ImageCodecs::snapshot() const
{
    // Each copied entry shares ownership of library and plug-in, so both stay alive while the
    // caller uses them unlocked, and add need not wait for a long decode.
    std::lock_guard lock(m_mutex);
    return m_codecs;
}

bool ImageCodecs::inspectFile(const std::string& file, mi::Uint32& width, mi::Uint32& height, std::string& error) const
{
    std::string bytes;
    if (!readResourceBytes(file, bytes, error))
        return false;
    const std::vector<Codec> codecs = snapshot();
    if (codecs.empty()) {
        error = "no image plug-in is loaded to read '" + file + "'";
        return false;
    }
    for (const Codec& codec : codecs) {
        Handle<mi::IString> reason = makeText();
        if (codec.plugin->inspect(bytes.data(), bytes.size(), file.c_str(), m_images.get(), &width, &height, reason.get()))
            return true;
        // Overwritten on every round, even by an empty reason, so what remains is the last
        // codec's.
        error = textOf(reason);
    }
    if (error.empty())
        error = "'" + file + "' cannot be decoded";
    return false;
}

Handle<nl::ICanvas> ImageCodecs::decodeFile(const std::string& file, std::string& error,
                                            const std::function<void(float)>& rowsDecoded) const
{
    std::string bytes;
    if (!readResourceBytes(file, bytes, error))
        return {};
    return decode(bytes, file, error, rowsDecoded);
}

Handle<nl::ICanvas> ImageCodecs::decode(const std::string& bytes, const std::string& name, std::string& error,
                                        const std::function<void(float)>& rowsDecoded) const
{
    // Lives on this call's stack and refers to the caller's function, so it is valid only during
    // the decode. It is built even for an empty function, but the plug-in is then given null,
    // because calling an empty std::function throws.
    struct Progress final : IDecode_progress {
        explicit Progress(const std::function<void(float)>& told) : told(told) {}
        void rows_decoded(mi::Float32 part) override { told(part); }
        const std::function<void(float)>& told;
    } progress(rowsDecoded);
    const std::vector<Codec> codecs = snapshot();
    if (codecs.empty()) {
        error = "no image plug-in is loaded to read '" + name + "'";
        return {};
    }
    for (const Codec& codec : codecs) {
        Handle<mi::IString> reason = makeText();
        bool outOfMemory = false;
        Handle<nl::ICanvas> canvas(codec.plugin->decode(bytes.data(), bytes.size(), name.c_str(), m_images.get(),
                                                        reason.get(), &outOfMemory, rowsDecoded ? &progress : nullptr));
        if (canvas)
            return canvas;
        // Leaves the loop without trying the remaining codecs, so that a lack of memory is not
        // reported as a file that cannot be decoded.
        if (outOfMemory)
            throw std::bad_alloc();
        error = textOf(reason);
    }
    if (error.empty())
        error = "'" + name + "' cannot be decoded";
    return {};
}

std::string ImageCodecs::encodedFormat(const char* pixelType)
{
    // A string_view must not be built from null; a null type becomes "" and ends in the empty
    // result.
    const std::string_view type(pixelType ? pixelType : "");
    if (type == "Sint8" || type == "Rgb" || type == "Rgba" || type == "Rgb_16" || type == "Rgba_16")
        return "png";
    if (type == "Float32" || type == "Float32<2>" || type == "Float32<3>" || type == "Float32<4>" || type == "Rgb_fp" ||
        type == "Color" || type == "Rgbe" || type == "Rgbea")
        return "exr";
    return {};
}

namespace {

// The plug-in's view of a caller's function.
class EncodeProgress final : public IEncode_progress {
public:
    explicit EncodeProgress(const std::function<void(float)>& rowsWritten)
        : m_rowsWritten(rowsWritten)
    {
    }
    void rows_written(mi::Float32 part) override { m_rowsWritten(part); }

private:
    // A reference, so the function must outlive this object; encodeFile keeps both for the whole
    // call.
    const std::function<void(float)>& m_rowsWritten;
};

} // namespace

bool ImageCodecs::encodeFile(const nl::ICanvas& canvas, const std::string& path, std::string& error,
                             const std::function<void(float)>& rowsWritten) const
{
    const std::string format = encodedFormat(canvas.get_type());
    if (format.empty()) {
        // get_type may give null, which must not be appended to a std::string.
        error = std::string("a canvas of pixel type '") + (canvas.get_type() ? canvas.get_type() : "") +
                "' has no image file form";
        return false;
    }
    const std::vector<Codec> codecs = snapshot();
    if (codecs.empty()) {
        error = "no image plug-in is loaded to write '" + path + "'";
        return false;
    }
    EncodeProgress progress(rowsWritten);
    for (const Codec& codec : codecs) {
        Handle<mi::IString> reason = makeText();
        // Success is 0 here, unlike the true of inspect. The format comes from the pixel type, not
        // from the path's extension.
        if (codec.plugin->encode(&canvas, format.c_str(), path.c_str(), reason.get(), rowsWritten ? &progress : nullptr) == 0)
            return true;
        error = textOf(reason);
    }
    if (error.empty())
        error = "'" + path + "' cannot be written";
    return false;
}

bool readResourceBytes(const std::string& file, std::string& bytes, std::string& error)
{
    std::string container;
    std::string member;
    // An existing file wins over the container reading, so a plain file with a colon in its name
    // is read as itself.
    if (!isRegularFile(file) && splitContainerName(file, container, member)) {
        if (readZipMember(container, member, bytes, std::size_t(maxResourceFileBytes)))
            return true;
        error = "member '" + member + "' of '" + container + "' cannot be read (missing, damaged or above 256 MiB)";
        return false;
    }
    std::error_code code;
    const std::uintmax_t size = fs::file_size(file, code);
    // The size alone does not settle it: what file_size gives for a directory depends on the
    // implementation, so the kind is tested too.
    if (code || !isRegularFile(file)) {
        const std::optional<std::string> kind = Zelk::Core::specialFileKind(file);
        error = "'" + file + "' is not a readable file" + (kind ? ": it is " + *kind : std::string());
        return false;
    }
    // A file of exactly 256 MiB (268,435,456 bytes) still passes.
    if (size > maxResourceFileBytes) {
        error = "'" + file + "' is larger than 256 MiB";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::size_t(size), '\0');
    // Catches a change since the size was taken. If 10 bytes were measured and 8 are left, the
    // read falls short; if there are now 12, peek finds another byte. An empty file passes with
    // empty bytes.
    if (!in.read(bytes.data(), std::streamsize(size)) || in.peek() != std::char_traits<char>::eof()) {
        error = "'" + file + "' cannot be read (it changed while reading)";
        return false;
    }
    return true;
}

bool resourceFileExists(const std::string& file)
{
    std::string container;
    std::string member;
    // Same order as readResourceBytes, so both resolve a name alike. The size is not looked at: a
    // file above the limit exists here, yet reading it fails.
    if (isRegularFile(file))
        return true;
    return splitContainerName(file, container, member) && hasZipMember(container, member);
}

} // namespace mdlrt
