/*
 * Turns a resource element of the database into the path text its value is printed with. source()
 * resolves the element to a file, a set of files or a canvas; locate() then expresses an existing
 * file relative to a root, while bundle() copies it into the module's folder. Copies are written
 * at once, but canvases are only queued under a reserved name, so encodeImages() has to run after
 * the last path(). m_bySource lets repeated resources share one file, m_byName keeps names apart
 * regardless of case, and m_written lists what discard() removes.
 */
#include "platform/mdl_runtime/src/printing/ResourceBundler.h"

#include "mi/Images.h"

#include "platform/mdl_runtime/src/resources/TiledCanvas.h"

#include "core/files/ReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace mdlrt {

namespace fs = std::filesystem;
using mi::base::Handle;

namespace {

std::string baseName(const std::string& file)
{
    // A colon ends a folder part just as a slash does, so "lib:a.png" gives "a.png".
    const std::size_t slash = file.find_last_of("/:");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// "name.ext" -> "name_<n>.ext"
std::string numbered(const std::string& name, int n)
{
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts, and a leading one does not start an extension: with n = 1,
    // "a.b.png" gives "a.b_1.png" and ".png" gives ".png_1".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return stem + "_" + std::to_string(n) + extension;
}

// The name as a file system that ignores case sees it: two names of one run never meet there.
std::string caseFolded(const std::string& name)
{
    std::string folded = name;
    // The cast to unsigned char is needed because tolower is undefined for negative char values,
    // which bytes above 0x7F can be.
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// A file name made of the element's name (canvas images have no file of their own).
std::string canvasFileName(const std::string& element, const std::string& format)
{
    // "mdl::x y" with format "png" gives "mdl__x_y.png". Different elements can end up with the
    // same name here; the numbering in bundle() separates them.
    std::string name;
    for (char c : element)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    return (name.empty() ? std::string("image") : name) + "." + format;
}

// MDL file paths hold no control characters, colons or backslashes, and "<" and ">" would
// make uv-tile or frame markers of the name ("a<UDIM>.png").
bool mdlPathCharacter(unsigned char c)
{
    // Bytes from 0x80 up pass, so UTF-8 names keep their letters. The parameter must be unsigned
    // for the comparison with 0x20 to let them through.
    return c >= 0x20 && c != 0x7F && c != ':' && c != '\\' && c != '<' && c != '>';
}

// The file name a copy gets: every character that cannot stand in an MDL file path made "_".
std::string mdlFileName(const std::string& name)
{
    // "a<UDIM>.png" becomes "a_UDIM_.png"; the length never changes.
    std::string out = name;
    for (char& c : out)
        if (!mdlPathCharacter(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

bool readWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file counts as read, with empty bytes.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

// `reference` is put in front of each bundled name: "./" and "a.png" give "./a.png".
ResourceBundler::ResourceBundler(nl::ITransaction* transaction, const ImageCodecs* codecs, std::string folder,
                                 std::string reference)
    : m_transaction(transaction), m_codecs(codecs), m_folder(std::move(folder)), m_reference(std::move(reference))
{
}

// With m_bundle false, path() goes to locate(), which writes nothing; moduleFolder is then just
// the last place a file is looked for.
ResourceBundler::ResourceBundler(nl::ITransaction* transaction, std::vector<std::string> searchRoots, std::string moduleFolder)
    : m_transaction(transaction), m_bundle(false), m_folder(std::move(moduleFolder)), m_roots(std::move(searchRoots))
{
}

// On success either `canvas` is set or `file` names the resource. `members` is filled only for
// animated or uv-tile images, and `file` is then the pattern that stands for all of them. On
// failure `error` holds a fragment that path() wraps into a full sentence.
bool ResourceBundler::source(const std::string& element, std::string& file, std::vector<std::string>& members,
                             Handle<const nl::ICanvas>& canvas, std::string& image, std::string& error) const
{
    image = element;
    switch (m_transaction->get_element_type(element.c_str())) {
    case nl::ELEMENT_TYPE_TEXTURE: {
        const Handle<const nl::ITexture> texture(m_transaction->access<nl::ITexture>(element.c_str()));
        // From here `image` names the texture's image instead of the texture, so textures that
        // share a canvas image also share one key and one written file in bundle().
        image = texture->get_image() ? texture->get_image() : "";
        [[fallthrough]];
    }
    case nl::ELEMENT_TYPE_IMAGE: {
        const Handle<const nl::IImage> i(m_transaction->access<nl::IImage>(image.c_str()));
        if (!i || !i->is_valid()) {
            error = "the image '" + image + "' of resource '" + element + "' is missing or invalid";
            return false;
        }
        if ((i->is_animated() || i->is_uvtile()) && i->get_original_filename()) {
            file = i->get_original_filename();
            for (mi::Size frame = 0; frame < i->get_length(); ++frame)
                for (mi::Size tile = 0; tile < i->get_frame_length(frame); ++tile)
                    members.push_back(i->get_filename(frame, tile));
            return true;
        }
        // A file is preferred to the canvas, so an image that has one is copied byte for byte and
        // not encoded again.
        const char* name = i->get_filename(0, 0);
        if (name && *name) {
            file = name;
            return true;
        }
        canvas = Handle<const nl::ICanvas>(i->get_canvas(0, 0, 0));
        if (!canvas)
            error = "the image '" + image + "' of resource '" + element + "' has neither a file nor a canvas";
        return static_cast<bool>(canvas);
    }
    case nl::ELEMENT_TYPE_LIGHTPROFILE: {
        const Handle<const nl::ILightprofile> l(m_transaction->access<nl::ILightprofile>(element.c_str()));
        // A missing element and a missing file name both leave `file` empty, which is reported
        // after the switch.
        file = l && l->get_filename() ? l->get_filename() : "";
        break;
    }
    case nl::ELEMENT_TYPE_BSDF_MEASUREMENT: {
        const Handle<const nl::IBsdf_measurement> b(m_transaction->access<nl::IBsdf_measurement>(element.c_str()));
        file = b && b->get_filename() ? b->get_filename() : "";
        break;
    }
    default: error = "the resource '" + element + "' is not in the database"; return false;
    }
    if (file.empty())
        error = "the resource '" + element + "' has no file";
    return !file.empty();
}

std::optional<std::string> ResourceBundler::path(const nl::IValue_resource& value, std::string& error)
{
    const std::string element = value.get_value() ? value.get_value() : "";
    std::optional<std::string> result = m_bundle ? bundle(element, error) : locate(element, error);
    if (!result) {
        // The flag stays set, and writeModule reads it through failed() to choose its return code.
        m_failed = true;
        error = "Resource '" + element + "' cannot be written: " + error + ".";
    }
    return result;
}

std::optional<std::string> ResourceBundler::locate(const std::string& element, std::string& error) const
{
    std::string file;
    std::vector<std::string> members;
    std::string image;
    Handle<const nl::ICanvas> canvas;
    if (!source(element, file, members, canvas, image, error))
        return std::nullopt;
    // A canvas has no file that a path could refer to, and this mode creates none.
    if (canvas) {
        error = "a canvas image is written only with \"bundle_resources\"";
        return std::nullopt;
    }
    const fs::path absolute = fs::path(file).lexically_normal();
    auto below = [&](const std::string& root, std::string& relative) {
        // The comparison is purely lexical; links on disk are not followed. Below root "/mdl",
        // "/mdl/tex/a.png" gives "tex/a.png", whereas "/other/a.png" gives "../other/a.png" and is
        // refused. An empty result means the two paths cannot be related.
        const std::string rel = absolute.lexically_relative(fs::path(root).lexically_normal()).generic_string();
        if (rel.empty() || rel.rfind("..", 0) == 0)
            return false;
        relative = rel;
        return true;
    };
    std::string relative;
    std::string path;
    // The first root that contains the file wins, so the order of m_roots matters: "tex/a.png"
    // below it is written "/tex/a.png".
    for (const std::string& root : m_roots)
        if (path.empty() && below(root, relative))
            path = "/" + relative;
    // The module-relative form is used only when no search root holds the file.
    if (path.empty() && below(m_folder, relative))
        path = "./" + relative;
    if (path.empty()) {
        error = "'" + file + "' lies outside the MDL search paths (write the module with \"bundle_resources\")";
        return std::nullopt;
    }
    // A set's markers are the only '<' and '>' its path holds.
    const std::string checked = members.empty() ? path : fs::path(path).parent_path().generic_string();
    if (!std::all_of(checked.begin(), checked.end(),
                     [](char c) { return mdlPathCharacter(static_cast<unsigned char>(c)); })) {
        error = "the path '" + path + "' holds a character that no MDL file path may hold (write the module with \"bundle_resources\")";
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> ResourceBundler::bundle(const std::string& element, std::string& error)
{
    std::string file;
    std::vector<std::string> members;
    std::string image;
    Handle<const nl::ICanvas> canvas;
    if (!source(element, file, members, canvas, image, error))
        return std::nullopt;
    // The prefix keeps canvas keys apart from file paths in m_bySource.
    const std::string key = canvas ? "image:" + image : file;
    if (auto known = m_bySource.find(key); known != m_bySource.end())
        return m_reference + known->second;
    // Sets branch off before the numbering below, since renaming single members would break the
    // pattern.
    if (!members.empty())
        return bundleSet(key, members, error);
    std::string bytes;
    std::string name;
    if (canvas) {
        // The format serves both as the test for a lossless encoding and as the extension of the
        // new name.
        const std::string format = ImageCodecs::encodedFormat(canvas->get_type());
        if (format.empty()) {
            error = std::string("canvas pixels of type '") + canvas->get_type() + "' have no lossless file format";
            return std::nullopt;
        }
        if (!m_codecs || m_codecs->empty()) {
            error = "no image plug-in is loaded to encode its canvas";
            return std::nullopt;
        }
        name = canvasFileName(image, format);
    } else {
        // The bytes are needed before a name is chosen, because a file already in the folder is
        // compared with them.
        if (!readResourceBytes(file, bytes, error))
            return std::nullopt;
        name = mdlFileName(baseName(file));
    }
    // A different resource of the same name, or of one that differs only in case, gets a
    // numbered name; an identical file that is already there is used as it is.
    bool present = false;
    // If "a.png" is taken, the tries go on with "a_1.png" for n = 2 and "a_2.png" for n = 3 until
    // a name is free or holds identical bytes.
    for (int n = 1;; ++n) {
        const std::string candidate = n == 1 ? name : numbered(name, n - 1);
        // This also catches names reserved for queued canvases, which are not on disk yet and
        // which the exists test would miss.
        if (m_byName.count(caseFolded(candidate)))
            continue;
        std::error_code ec;
        const fs::path target = fs::path(m_folder) / candidate;
        if (fs::exists(target, ec)) {
            std::string existing;
            // A canvas has no encoded bytes to compare at this point, so any existing file sends
            // it to the next name. A file that cannot be read counts as different.
            if (canvas || !readWhole(target.string(), existing) || existing != bytes)
                continue;
            present = true;
        }
        name = candidate;
        break;
    }
    const fs::path target = fs::path(m_folder) / name;
    if (!present) {
        std::error_code ec;
        fs::create_directories(m_folder, ec);
        if (canvas) {
            // The queued handle keeps the canvas alive until encodeImages(). The name enters
            // m_written already now, so discard() covers it; removing a file that was never
            // created does no harm.
            m_pending.push_back({element, name, canvas});
        } else if (std::string reason; !Zelk::Core::replaceFileContent(target.string(), bytes.data(), bytes.size(), reason)) {
            error = "'" + target.string() + "' cannot be written: " + reason;
            return std::nullopt;
        }
        m_written.push_back(name);
    }
    // Both maps are filled only after the write succeeded or the canvas was queued, so a failed
    // copy leaves no entry behind.
    m_bySource[key] = name;
    m_byName[caseFolded(name)] = key;
    return m_reference + name;
}

std::optional<std::string> ResourceBundler::bundleSet(const std::string& pattern,
                                                      const std::vector<std::string>& members, std::string& error)
{
    // Each file under its own name beside the others, so that the pattern finds them all; a
    // name another resource took, or a file of other bytes there, would change the set.
    // A file of the same bytes already there is used as it is and is no file of this write
    // (discard leaves it).
    struct SetFile {
        std::string name;
        std::string bytes;
        bool present = false;
    };
    // All members are read and checked before the first one is written, so a name conflict leaves
    // nothing of the set in the folder. The price is that the bytes of the whole set are in memory
    // together.
    std::vector<SetFile> files;
    for (const std::string& member : members) {
        SetFile file{baseName(member), {}};
        if (!readResourceBytes(member, file.bytes, error))
            return std::nullopt;
        std::string existing;
        const fs::path target = fs::path(m_folder) / file.name;
        std::error_code ec;
        file.present = fs::exists(target, ec);
        if (m_byName.count(caseFolded(file.name)) ||
            (file.present && (!readWhole(target.string(), existing) || existing != file.bytes))) {
            error =
                "its file '" + member + "' would be written as '" + target.string() + "', which another resource holds";
            return std::nullopt;
        }
        files.push_back(std::move(file));
    }
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    for (const SetFile& file : files) {
        // The name is reserved even when the file was already there, so that a later resource of
        // the same name gets a numbered one.
        m_byName[caseFolded(file.name)] = pattern;
        if (file.present)
            continue;
        const fs::path target = fs::path(m_folder) / file.name;
        if (std::string reason;
            !Zelk::Core::replaceFileContent(target.string(), file.bytes.data(), file.bytes.size(), reason)) {
            error = "'" + target.string() + "' cannot be written: " + reason;
            return std::nullopt;
        }
        m_written.push_back(file.name);
    }
    // The marker stays in the printed name: "/t/a.<UDIM>.png" is referenced as "./a.<UDIM>.png".
    const std::string name = baseName(pattern);
    m_bySource[pattern] = name;
    return m_reference + name;
}

bool ResourceBundler::encodeImages(const std::function<void(float)>& done, std::string& error)
{
    // Images are weighted by their raw pixel size: 4 x 2 pixels of 4 bytes count 32. The minimum
    // of 1 keeps a pixel type with no known size from counting nothing.
    const auto bytesOf = [](const nl::ICanvas& canvas) {
        return double(canvas.get_resolution_x()) * double(canvas.get_resolution_y()) *
               double(std::max<std::size_t>(pixelLayout(canvas.get_type()).bytesPerPixel(), 1));
    };
    double total = 0;
    for (const PendingImage& image : m_pending)
        total += bytesOf(*image.canvas);
    double encoded = 0;
    // The queue is emptied before encoding, so a second call does not encode the same images
    // again. The clear() is there because a moved-from vector has no specified content.
    std::vector<PendingImage> pending = std::move(m_pending);
    m_pending.clear();
    float told = 0.0f;
    const auto tell = [&](double part) {
        // Only rising values are passed on, and total > 0 guards the division. With images of 300
        // and 100 bytes, half of the first reports 0.375 and its end 0.75.
        if (done && total > 0 && float(part / total) > told)
            done(told = float(part / total));
    };
    for (const PendingImage& image : pending) {
        const double bytes = bytesOf(*image.canvas);
        // Within an image, the part of its rows encoded counts that part of its bytes.
        const std::function<void(float)> rowsWritten = [&](float part) { tell(encoded + bytes * double(part)); };
        // m_codecs is not null here, because bundle() queues a canvas only after checking it. The
        // first failure ends the loop, and removing the images already written is left to
        // discard().
        if (!m_codecs->encodeFile(*image.canvas, (fs::path(m_folder) / image.name).string(), error,
                                  done ? rowsWritten : std::function<void(float)>())) {
            m_failed = true;
            error = "Resource '" + image.element + "' cannot be written: " + error + ".";
            return false;
        }
        encoded += bytes;
        tell(encoded);
    }
    return true;
}

// Files that were already present with the same bytes are not in m_written and therefore stay.
// Removal errors are ignored, so one file that cannot be deleted does not keep the others.
void ResourceBundler::discard()
{
    for (const std::string& name : m_written) {
        std::error_code ec;
        fs::remove(fs::path(m_folder) / name, ec);
    }
    m_written.clear();
}

} // namespace mdlrt
