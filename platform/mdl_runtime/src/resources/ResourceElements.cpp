/*
 * Implements the three file-based database elements and the name lookup they share. Each
 * reset_file resolves the name, reads and checks the file into local objects and replaces the
 * members only when everything succeeded, so a failed call leaves the element's former contents.
 * Images normally store just a size and a FileCanvas that decodes on first use, while light
 * profiles and measurements are parsed at once. registerResourceClasses gives the database a
 * factory for each element, and the elements keep their own copy of the environment.
 */
#include "platform/mdl_runtime/src/resources/ResourceElements.h"

#include "platform/mdl_runtime/src/resources/TiledCanvas.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/resources/IesFile.h"
#include "platform/mdl_runtime/src/resources/MbsdfFile.h"
#include "platform/mdl_runtime/src/resources/ResourceSets.h"

#include "mi/Images.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

namespace mdlrt {
namespace {

namespace fs = std::filesystem;
using mi::Float32;
using mi::Sint32;
using mi::Uint32;

// The error_code overload turns a path that cannot be examined into a plain false instead of an
// exception.
bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The interface getters report a missing name as null rather than as an empty text. The pointer
// belongs to the string, so it lasts only until that string changes or is destroyed.
const char* textOrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The file name pair every file-based element keeps.
struct FileNames {
    // The path that was actually read, next to the name exactly as the caller passed it.
    std::string resolved;
    std::string original;
};

// Shared first steps of reset_file: 0 and the resolved name, -1 bad name, -2 not found.
Sint32 locate(const char* name, const ResourceEnvironment& environment, std::string& resolved)
{
    // Tested before the name becomes a std::string, which must not be built from null.
    if (!name || !*name)
        return -1;
    resolved = resolveResourceFile(name, environment.resourcePaths ? environment.resourcePaths() : std::vector<std::string>{});
    return resolved.empty() ? -2 : 0;
}

// ------------------------------------------------------------------ Image

// A file's pixels, decoded when they are first asked for and shared by the copies of the
// element that named the file: a module whose texture no bake samples never holds its image.
class FileCanvas {
public:
    FileCanvas(std::string file, Uint32 width, Uint32 height, const ResourceEnvironment& environment)
        : file(std::move(file)), width(width), height(height), m_codecs(environment.imageCodecs), m_log(environment.log)
    {
    }

    // One reference for the caller, null when the file does not decode (a warning, once). A
    // decode without memory throws and may be tried again. rowsDecoded hears the decode's rows
    // where this call decodes the file.
    const mi::neuraylib::ICanvas* canvas(const std::function<void(float)>& rowsDecoded = {}) const
    {
        // Held during the whole decode: a second thread asking for the same pixels waits and then
        // receives the finished canvas instead of decoding the file again.
        std::lock_guard lock(m_mutex);
        if (!m_decoded) {
            std::string error;
            mi::base::Handle<mi::neuraylib::ICanvas> decoded = m_codecs->decodeFile(file, error, rowsDecoded);
            // Set only after decodeFile has returned. An exception skips it, so a later call tries
            // again, while an ordinary failure is remembered and not logged a second time.
            m_decoded = true;
            if (decoded && (decoded->get_resolution_x() != width || decoded->get_resolution_y() != height)) {
                // The file changed since it was named; its size then is what callers checked.
                error = "it holds " + std::to_string(decoded->get_resolution_x()) + "x" + std::to_string(decoded->get_resolution_y())
                        + " pixels where it held " + std::to_string(width) + "x" + std::to_string(height) + " when it was named";
                decoded = {};
            }
            // The member takes a reference of its own, because the local handle gives up its
            // reference at the end of this block.
            if (decoded)
                m_canvas = mi::base::make_handle_dup<const mi::neuraylib::ICanvas>(decoded.get());
            else if (m_log)
                m_log->warning("Image file '" + file + "' cannot be decoded: " + error + ".");
        }
        // This reference is the caller's to release; the one in m_canvas keeps the pixels alive
        // for later calls.
        if (m_canvas)
            m_canvas->retain();
        return m_canvas.get();
    }

    // Name and size never change after construction, so they can be read without the mutex and
    // without decoding.
    const std::string file;
    const Uint32 width;
    const Uint32 height;

private:
    std::shared_ptr<const ImageCodecs> m_codecs;
    std::shared_ptr<const RuntimeLog> m_log;
    mutable std::mutex m_mutex;
    // Tells "not tried yet" from "tried and failed"; in both cases m_canvas is null.
    mutable bool m_decoded = false;
    mutable mi::base::Handle<const mi::neuraylib::ICanvas> m_canvas;
};

// One file or canvas of an image: the whole image, or a frame's tile of a set.
struct ImageTile {
    // Tile coordinates within a set; both stay 0 for a single file or a canvas.
    mi::Sint32 u = 0;
    mi::Sint32 v = 0;
    std::string file;                                      // resolved, empty for a canvas
    std::shared_ptr<const FileCanvas> pixels;              // a file's, decoded when first asked for
    mi::base::Handle<const mi::neuraylib::ICanvas> canvas; // given, or decoded when named
};

// The number comes from the set member and is not the index in the list: files for frames 3 and 7
// make a list of two, with index 1 holding number 7.
struct ImageFrame {
    mi::Size number = 0;
    std::vector<ImageTile> tiles;
};

// Holds a list of frames, each with a list of tiles; a single picture is one frame numbered 0 with
// one tile. A tile has either lazy file pixels or a ready canvas, and the getters must handle
// both. An empty frame list means that the image is not valid.
class Image final : public Element<mi::neuraylib::IImage> {
public:
    explicit Image(ResourceEnvironment environment) : m_environment(std::move(environment)) {}
    mi::neuraylib::Element_type elementType() const override { return mi::neuraylib::ELEMENT_TYPE_IMAGE; }
    InterfaceHandle cloneElement() const override
    {
        // Copying the frames copies the shared pointers in the tiles, so original and copy use the
        // same FileCanvas, and one decode serves both. A later reset of either replaces only its
        // own list.
        auto* copy = new Image(m_environment);
        copy->m_frames = m_frames;
        copy->m_original = m_original;
        copy->m_uvTiles = m_uvTiles;
        copy->m_animated = m_animated;
        return InterfaceHandle(static_cast<mi::neuraylib::IImage*>(copy));
    }
    bool set_from_canvas(const mi::neuraylib::ICanvas* canvas, bool shared) override
    {
        // A null canvas or a pixel type without known components is refused before anything
        // changes.
        if (!canvas || pixelLayout(canvas->get_type()).components == 0)
            return false;
        mi::base::Handle<const mi::neuraylib::ICanvas> kept;
        // The handle takes over a reference without adding one, hence the explicit retain. A
        // shared canvas stays the caller's object, so later changes to its pixels show up in this
        // image.
        if (shared) {
            canvas->retain();
            kept = mi::base::Handle<const mi::neuraylib::ICanvas>(canvas);
        } else {
            // The new canvas already carries the reference that the handle takes over.
            kept = mi::base::Handle<const mi::neuraylib::ICanvas>(copyCanvas(*canvas));
            if (!kept)
                return false;
        }
        ImageTile tile;
        tile.canvas = kept;
        // The tile has no file, so get_filename returns null for it, and the original name is
        // cleared to match.
        m_frames = {ImageFrame{0, {tile}}};
        m_original.clear();
        m_uvTiles = m_animated = false;
        return true;
    }
    Sint32 reset_file(const char* path, const char* /*selector*/, mi::neuraylib::IMdl_execution_context* context) override
    {
        // Set names are handled before the normal lookup because a name with a marker is a
        // pattern, not an existing file. The null test comes first; a null path falls through to
        // locate, which answers -1.
        if (path && hasSetMarker(path))
            return resetSet(path, context);
        std::string resolved;
        const Sint32 located = locate(path, m_environment, resolved);
        if (located == -1) {
            fail(context, -1, "Invalid image file name.");
            return -1;
        }
        // The path is known not to be null here, as that case has already returned -1, so it can
        // be joined to the text.
        if (located == -2) {
            fail(context, -2, std::string("Image file '") + path + "' not found.");
            return -2;
        }
        ImageTile tile;
        // Read into a local tile, so an unreadable file leaves the present frames alone.
        if (const Sint32 read = readTile(resolved, tile, context); read != 0)
            return read;
        m_frames = {ImageFrame{0, {std::move(tile)}}};
        m_original = path;
        m_uvTiles = m_animated = false;
        return 0;
    }
    bool is_valid() const override { return !m_frames.empty(); }
    const char* get_filename(mi::Size frame, mi::Size uvtile) const override
    {
        const ImageTile* t = tile(frame, uvtile);
        return t ? textOrNull(t->file) : nullptr;
    }
    const char* get_original_filename() const override { return textOrNull(m_original); }
    const mi::neuraylib::ICanvas* get_canvas(mi::Size frame, mi::Size uvtile, Uint32 level) const override
    {
        return canvas(frame, uvtile, level, {});
    }
    const mi::neuraylib::ICanvas* canvas(mi::Size frame, mi::Size uvtile, Uint32 level,
                                         const std::function<void(float)>& rowsDecoded) const
    {
        // Only level 0 exists; a request for another level gets null here and a size of 0 in the
        // resolution getters.
        const ImageTile* t = level == 0 ? tile(frame, uvtile) : nullptr;
        if (!t)
            return nullptr;
        // FileCanvas adds the caller's reference itself, whereas a canvas held directly needs the
        // retain below. Either way the caller owns exactly one.
        if (t->pixels)
            return t->pixels->canvas(rowsDecoded);
        if (t->canvas)
            t->canvas->retain();
        return t->canvas.get();
    }
    Uint32 get_resolution_x(mi::Size frame, mi::Size uvtile, Uint32 level) const override
    {
        const ImageTile* t = level == 0 ? tile(frame, uvtile) : nullptr;
        // For a file this is the size found when it was named, so asking for it never starts a
        // decode. It stays nonzero even when the pixels later prove unreadable.
        return !t ? 0 : t->pixels ? t->pixels->width : t->canvas ? t->canvas->get_resolution_x() : 0;
    }
    Uint32 get_resolution_y(mi::Size frame, mi::Size uvtile, Uint32 level) const override
    {
        const ImageTile* t = level == 0 ? tile(frame, uvtile) : nullptr;
        return !t ? 0 : t->pixels ? t->pixels->height : t->canvas ? t->canvas->get_resolution_y() : 0;
    }
    mi::Size get_length() const override { return m_frames.size(); }
    // Translates a list index into the frame's own number. An index out of range also gives 0,
    // which is a valid frame number too; get_length gives the limit.
    mi::Size get_frame_number(mi::Size frame) const override
    {
        return frame < m_frames.size() ? m_frames[frame].number : 0;
    }
    mi::Size get_frame_length(mi::Size frame) const override
    {
        return frame < m_frames.size() ? m_frames[frame].tiles.size() : 0;
    }
    bool get_uvtile_uv(mi::Size frame, mi::Size uvtile, Sint32& u, Sint32& v) const override
    {
        // Without such a tile u and v are left as the caller set them, and only the result tells.
        const ImageTile* t = tile(frame, uvtile);
        if (t) {
            u = t->u;
            v = t->v;
        }
        return t != nullptr;
    }
    bool is_uvtile() const override { return m_uvTiles; }
    bool is_animated() const override { return m_animated; }

private:
    const ImageTile* tile(mi::Size frame, mi::Size uvtile) const
    {
        // The frame index is checked first, since the second test already reads that frame. All
        // access by index goes through here.
        return frame < m_frames.size() && uvtile < m_frames[frame].tiles.size() ? &m_frames[frame].tiles[uvtile]
                                                                                : nullptr;
    }

    // The header of `file` now, its pixels when they are first used.
    Sint32 readTile(const std::string& file, ImageTile& tile, mi::neuraylib::IMdl_execution_context* context) const
    {
        // Without codecs no file can be opened, so this ends with the same code as an unreadable
        // file.
        if (!m_environment.imageCodecs || m_environment.imageCodecs->empty()) {
            fail(context, -4, "No image plug-in can read '" + file + "'.");
            return -4;
        }
        std::string error;
        Uint32 width = 0;
        Uint32 height = 0;
        if (!m_environment.imageCodecs->inspectFile(file, width, height, error)) {
            fail(context, -4, "Image file '" + file + "' cannot be read: " + error + ".");
            return -4;
        }
        tile.file = file;
        // The normal case: the header gave both dimensions, and the pixels wait in a FileCanvas
        // that clones will share.
        if (width != 0 && height != 0) {
            tile.pixels = std::make_shared<const FileCanvas>(file, width, height, m_environment);
            return 0;
        }
        // Only the decode tells this file's size (a WebP stream): its pixels are read now.
        mi::base::Handle<mi::neuraylib::ICanvas> decoded;
        // Running out of memory becomes an ordinary -4 here, unlike in FileCanvas::canvas, where
        // the exception reaches the caller.
        try {
            decoded = m_environment.imageCodecs->decodeFile(file, error);
        } catch (const std::bad_alloc&) {
            error = "not enough memory to decode it";
        }
        if (!decoded) {
            fail(context, -4, "Image file '" + file + "' cannot be read: " + error + ".");
            return -4;
        }
        tile.canvas = mi::base::make_handle_dup<const mi::neuraylib::ICanvas>(decoded.get());
        return 0;
    }

    // A sequence or a tile set: every file of it, read as one image each.
    Sint32 resetSet(const char* path, mi::neuraylib::IMdl_execution_context* context)
    {
        // A relative name is looked for below the resource paths first, as a single file is.
        std::vector<std::string> candidates;
        // An absolute name or one with a colon, as container members have, is taken as it stands
        // and not combined with the resource paths.
        if (fs::path(path).is_absolute() || std::string(path).find(':') != std::string::npos) {
            candidates.push_back(path);
        } else {
            std::error_code error;
            if (m_environment.resourcePaths)
                for (const std::string& root : m_environment.resourcePaths())
                    candidates.push_back(fs::absolute(fs::path(root) / path, error).lexically_normal().string());
            // The current folder comes last, so a set below a resource path wins over one of the
            // same name here.
            candidates.push_back(fs::absolute(path, error).lexically_normal().string());
        }
        std::vector<SetMember> members;
        // The first pattern that matches any file supplies the whole set; members from different
        // folders are never mixed.
        for (const std::string& pattern : candidates)
            if (!(members = findSetMembers(pattern)).empty())
                break;
        if (members.empty()) {
            fail(context, -2, std::string("No file of the image set '") + path + "' found.");
            return -2;
        }
        // Checked before any member is opened, so a contradictory set costs no file reads.
        if (const std::string clash = setMemberClash(members); !clash.empty()) {
            fail(context, -4, std::string("The image set '") + path + "' cannot be read: " + clash + ".");
            return -4;
        }
        // Collected aside: if the fifth file of a set is unreadable, the four read before it are
        // dropped and the image stays as it was.
        std::vector<ImageFrame> frames;
        for (const SetMember& member : members) {
            ImageTile tile;
            if (const Sint32 read = readTile(member.name, tile, context); read != 0)
                return read;
            tile.u = member.u;
            tile.v = member.v;
            // A new frame starts whenever the number differs from the last one, so members of one
            // frame must arrive next to each other. Members with frames 1, 1, 2 give two frames,
            // with two tiles and one tile.
            if (frames.empty() || frames.back().number != mi::Size(member.frame))
                frames.push_back(ImageFrame{mi::Size(member.frame), {}});
            frames.back().tiles.push_back(std::move(tile));
        }
        m_frames = std::move(frames);
        m_original = path;
        // Both flags follow from the markers in the name, not from the number of files found: a
        // sequence with a single file still counts as animated.
        m_uvTiles = hasTileMarker(path);
        m_animated = hasSequenceMarker(path);
        return 0;
    }

    // A bad file is the caller's problem (the result says so): a warning in the log.
    void fail(mi::neuraylib::IMdl_execution_context* context, Sint32 code, const std::string& text) const
    {
        // The context receives an error with the result code, while the log gets the same text as
        // a mere warning.
        report(context, mi::neuraylib::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, code, text);
        if (m_environment.log)
            m_environment.log->warning(text);
    }

    // Kept for later resets and passed on to clones and to each FileCanvas.
    ResourceEnvironment m_environment;
    // In ascending frame number; empty for an image that holds nothing.
    std::vector<ImageFrame> m_frames;
    // The name as given to reset_file, which for a set is the pattern; empty for a canvas.
    std::string m_original;
    bool m_uvTiles = false;
    bool m_animated = false;
};

// ------------------------------------------------------------------ Lightprofile

// `count` evenly spaced angles over the range of `from`.
std::vector<float> resampleAxis(const std::vector<float>& from, Uint32 count)
{
    // Needs a count of at least 2, because the step divides by count - 1; the caller rules out 1
    // and uses 0 to mean "keep". A range of 0 to 90 with count 4 gives 0, 30, 60 and 90.
    std::vector<float> to(count);
    for (Uint32 i = 0; i < count; ++i)
        to[i] = from.front() + (from.back() - from.front()) * float(i) / float(count - 1);
    return to;
}

// The value at `at`, linearly interpolated between samples taken at ascending `angles`;
// `stride` steps between successive samples in `values`.
float interpolate(const std::vector<float>& angles, const float* values, std::size_t stride, float at)
{
    // Finds the first angle greater than the wanted one; before the first or from the last angle
    // on, the end value is used. With angles 0, 10, 20 and a request for 12, hi is 2 and t is 0.2,
    // so the result is 0.8 of the second value plus 0.2 of the third. Repeated angles cannot cause
    // a division by zero, since the upper one is strictly greater than the request.
    const auto upper = std::upper_bound(angles.begin(), angles.end(), at);
    if (upper == angles.begin())
        return values[0];
    if (upper == angles.end())
        return values[(angles.size() - 1) * stride];
    const std::size_t hi = std::size_t(upper - angles.begin());
    const float t = (at - angles[hi - 1]) / (angles[hi] - angles[hi - 1]);
    return values[(hi - 1) * stride] * (1 - t) + values[hi * stride] * t;
}

// Resamples the data (phi-major) onto regular grids; a resolution 0 keeps the axis.
void resample(IesData& data, Uint32 resolutionPhi, Uint32 resolutionTheta)
{
    // An axis with a single angle spans no range and stays as it is, whatever resolution is asked
    // for. The other axis can still be resampled.
    const std::vector<float> phi =
        resolutionPhi && data.horizontalAngles.size() > 1 ? resampleAxis(data.horizontalAngles, resolutionPhi) : data.horizontalAngles;
    const std::vector<float> theta =
        resolutionTheta && data.verticalAngles.size() > 1 ? resampleAxis(data.verticalAngles, resolutionTheta) : data.verticalAngles;
    // The row length of the old data, needed to find the start of each old phi row while the new
    // rows have another length.
    const std::size_t oldTheta = data.verticalAngles.size();
    // Along theta within each old phi row, then along phi.
    std::vector<float> rows(data.horizontalAngles.size() * theta.size());
    // First pass: neighbouring theta samples are adjacent, hence stride 1. The result has the old
    // phi rows but the new theta columns.
    for (std::size_t p = 0; p < data.horizontalAngles.size(); ++p)
        for (std::size_t t = 0; t < theta.size(); ++t)
            rows[p * theta.size() + t] = interpolate(data.verticalAngles, &data.candela[p * oldTheta], 1, theta[t]);
    std::vector<float> values(phi.size() * theta.size());
    // Second pass: starting at rows[t] with a stride of one whole row walks down a single theta
    // column, so the same function interpolates along phi.
    for (std::size_t p = 0; p < phi.size(); ++p)
        for (std::size_t t = 0; t < theta.size(); ++t)
            values[p * theta.size() + t] = interpolate(data.horizontalAngles, &rows[t], theta.size(), phi[p]);
    // The data is replaced only now, because both passes read the old angles.
    data.horizontalAngles = phi;
    data.verticalAngles = theta;
    data.candela = std::move(values);
}

// Clockwise profiles measure phi the other way round: mirror the angles, reverse the rows.
void mirrorPhi(IesData& data)
{
    // Walking from the last row to the first keeps the mirrored angles ascending, which
    // interpolate relies on. Angles 0, 90, 180 become 180, 270, 360, and the row measured at 180
    // comes first. Values within a row keep their theta order.
    const std::size_t thetaCount = data.verticalAngles.size();
    std::vector<float> angles;
    std::vector<float> values;
    for (std::size_t i = data.horizontalAngles.size(); i-- > 0;) {
        angles.push_back(360.0f - data.horizontalAngles[i]);
        values.insert(values.end(), data.candela.begin() + std::ptrdiff_t(i * thetaCount),
                      data.candela.begin() + std::ptrdiff_t((i + 1) * thetaCount));
    }
    data.horizontalAngles = std::move(angles);
    data.candela = std::move(values);
}

// Keeps a profile as a regular or original grid of intensities scaled to a peak of 1, with the
// scale held separately. Angles are stored in degrees and handed out in radians.
class Lightprofile final : public Element<mi::neuraylib::ILightprofile> {
public:
    explicit Lightprofile(ResourceEnvironment environment) : m_environment(std::move(environment)) {}
    mi::neuraylib::Element_type elementType() const override { return mi::neuraylib::ELEMENT_TYPE_LIGHTPROFILE; }
    InterfaceHandle cloneElement() const override
    {
        auto* copy = new Lightprofile(m_environment);
        copy->m_data = m_data;
        copy->m_multiplier = m_multiplier;
        copy->m_degree = m_degree;
        copy->m_flags = m_flags;
        copy->m_names = m_names;
        return InterfaceHandle(static_cast<mi::neuraylib::ILightprofile*>(copy));
    }
    Sint32 reset_file(const char* name, Uint32 resolutionPhi, Uint32 resolutionTheta, Uint32 degree, Uint32 flags) override
    {
        std::string resolved;
        // The codes -1 and -2 go straight to the caller, without a log entry.
        if (const Sint32 located = locate(name, m_environment, resolved); located != 0)
            return located;
        // Options are checked before the file is read. A resolution of 1 is refused because an
        // axis needs both its end points, and the upper limit bounds the size of the resampled
        // grid.
        if ((degree != mi::neuraylib::LIGHTPROFILE_HERMITE_BASE_1 && degree != mi::neuraylib::LIGHTPROFILE_HERMITE_BASE_3) ||
            (flags != mi::neuraylib::LIGHTPROFILE_CLOCKWISE && flags != mi::neuraylib::LIGHTPROFILE_COUNTER_CLOCKWISE) ||
            resolutionPhi == 1 || resolutionTheta == 1 || resolutionPhi > 100000 || resolutionTheta > 100000)
            return -3;
        std::string text;
        IesData data;
        std::string error;
        // Parsing runs only when the bytes could be read; its text then replaces the error, so one
        // test below covers both steps.
        if (readResourceBytes(resolved, text, error))
            error = parseIes(text, data);
        if (!error.empty()) {
            if (m_environment.log)
                m_environment.log->warning("Light profile '" + resolved + "': " + error + ".");
            return -4;
        }
        // The profile is kept as type C angles; the other photometries are not converted. The
        // caller names the file in its one warning.
        if (data.photometricType != 1)
            return -5;
        // Mirrored before resampling, so the new grid is laid over the final angles.
        if (flags == mi::neuraylib::LIGHTPROFILE_CLOCKWISE)
            mirrorPhi(data);
        resample(data, resolutionPhi, resolutionTheta);
        // Taken after resampling, since a coarser grid may miss the highest original sample.
        // Values 0, 50, 200 become 0, 0.25, 1 with a multiplier of 200. A profile without positive
        // values is not divided, which avoids a division by zero.
        const float peak = *std::max_element(data.candela.begin(), data.candela.end());
        if (peak > 0)
            for (float& v : data.candela)
                v /= peak;
        // From here on nothing can be refused, so data, multiplier and options change together and
        // always describe the same file.
        m_data = std::move(data);
        m_multiplier = peak;
        m_degree = degree;
        m_flags = flags;
        m_names = {resolved, name};
        return 0;
    }
    // The values are filled only by a successful reset_file or by cloning such a profile.
    bool is_valid() const override { return !m_data.candela.empty(); }
    const char* get_filename() const override { return textOrNull(m_names.resolved); }
    const char* get_original_filename() const override { return textOrNull(m_names.original); }
    Uint32 get_degree() const override { return m_degree; }
    Uint32 get_flags() const override { return m_flags; }
    Uint32 get_resolution_phi() const override { return Uint32(m_data.horizontalAngles.size()); }
    Uint32 get_resolution_theta() const override { return Uint32(m_data.verticalAngles.size()); }
    Float32 get_phi(Uint32 index) const override { return radians(m_data.horizontalAngles, index); }
    Float32 get_theta(Uint32 index) const override { return radians(m_data.verticalAngles, index); }
    // Row after row in phi, with get_resolution_theta values in each. The pointer refers to the
    // element's own storage and lasts until the next successful reset.
    const Float32* get_data() const override { return is_valid() ? m_data.candela.data() : nullptr; }
    mi::Float64 get_candela_multiplier() const override { return m_multiplier; }

private:
    // Converts on each call, so 90 degrees comes out as about 1.5708. An index past the end gives
    // 0.
    static Float32 radians(const std::vector<float>& degrees, Uint32 index)
    {
        return index < degrees.size() ? degrees[index] * std::numbers::pi_v<float> / 180.0f : 0.0f;
    }

    ResourceEnvironment m_environment;
    IesData m_data;
    // Multiplying a stored value by this gives the intensity back in the file's scale.
    double m_multiplier = 0;
    Uint32 m_degree = mi::neuraylib::LIGHTPROFILE_HERMITE_BASE_1;
    Uint32 m_flags = mi::neuraylib::LIGHTPROFILE_COUNTER_CLOCKWISE;
    FileNames m_names;
};

// ------------------------------------------------------------------ Bsdf_measurement

class BsdfMeasurement final : public Element<mi::neuraylib::IBsdf_measurement> {
public:
    // Offers the parsed blocks of a measurement file without resampling or scaling them.
    explicit BsdfMeasurement(ResourceEnvironment environment) : m_environment(std::move(environment)) {}
    mi::neuraylib::Element_type elementType() const override { return mi::neuraylib::ELEMENT_TYPE_BSDF_MEASUREMENT; }
    InterfaceHandle cloneElement() const override
    {
        auto* copy = new BsdfMeasurement(m_environment);
        // The sample values are copied in full, so a clone shares no storage with its original.
        copy->m_data = m_data;
        copy->m_names = m_names;
        return InterfaceHandle(static_cast<mi::neuraylib::IBsdf_measurement*>(copy));
    }
    Sint32 reset_file(const char* name) override
    {
        std::string resolved;
        // As with light profiles, a bad or missing name is reported by its code alone.
        if (const Sint32 located = locate(name, m_environment, resolved); located != 0)
            return located;
        std::string bytes;
        MbsdfData data;
        std::string error;
        // An unreadable file and a malformed one both end as -4; the logged text tells them apart.
        if (readResourceBytes(resolved, bytes, error))
            error = parseMbsdf(bytes, data);
        if (!error.empty()) {
            if (m_environment.log)
                m_environment.log->warning("BSDF measurement '" + resolved + "': " + error + ".");
            return -4;
        }
        // parseMbsdf may have filled one part before failing on the next, so its output reaches
        // the member only after the error test.
        m_data = std::move(data);
        m_names = {resolved, name};
        return 0;
    }
    // One part is enough: a file with only transmission is valid too.
    bool is_valid() const override { return m_data.reflection.present || m_data.transmission.present; }
    const char* get_filename() const override { return textOrNull(m_names.resolved); }
    const char* get_original_filename() const override { return textOrNull(m_names.original); }
    bool has_part(Part part) const override { return partOf(part).present; }
    Uint32 get_resolution_theta(Part part) const override { return partOf(part).resolutionTheta; }
    Uint32 get_resolution_phi(Part part) const override { return partOf(part).resolutionPhi; }
    // A part that is not there reports SCALAR and resolutions of 0, its default values, so
    // has_part must be asked first to tell it from real data.
    Data_type get_data_type(Part part) const override { return partOf(part).type == 1 ? RGB : SCALAR; }
    const Float32* get_data(Part part) const override
    {
        return partOf(part).present ? partOf(part).values.data() : nullptr;
    }

private:
    // Any value other than TRANSMISSION selects the reflection.
    const MbsdfPart& partOf(Part part) const { return part == TRANSMISSION ? m_data.transmission : m_data.reflection; }

    ResourceEnvironment m_environment;
    MbsdfData m_data;
    FileNames m_names;
};

} // namespace

// Tries the places in a fixed order and returns the first hit, so the order of resourcePaths
// decides between files of the same name.
std::string resolveResourceFile(const std::string& name, const std::vector<std::string>& resourcePaths)
{
    const fs::path path(name);
    std::error_code error;
    // An absolute name never falls back to the resource paths. An existing regular file is
    // returned in normalized form, a container member unchanged.
    if (path.is_absolute()) {
        if (isRegularFile(path))
            return path.lexically_normal().string();
        return resourceFileExists(name) ? name : std::string();
    }
    // Roots may be relative themselves, so a hit is made absolute and no longer depends on the
    // current folder later.
    for (const std::string& root : resourcePaths)
        if (const fs::path candidate = fs::path(root) / path; isRegularFile(candidate))
            return fs::absolute(candidate, error).lexically_normal().string();
    // A member of a container below a relative search root, as a file there.
    if (isRegularFile(path) || resourceFileExists(name))
        return fs::absolute(path, error).lexically_normal().string();
    // locate turns this empty result into -2.
    return {};
}

const mi::neuraylib::ICanvas* imageCanvas(const mi::neuraylib::IImage& image, mi::Size frame, mi::Size uvtile,
                                          const std::function<void(float)>& rowsDecoded)
{
    // Only this runtime's own class can report decoding progress. For another implementation of
    // the interface the plain getter is used and rowsDecoded is not called.
    if (const auto* ours = dynamic_cast<const Image*>(&image))
        return ours->canvas(frame, uvtile, 0, rowsDecoded);
    return image.get_canvas(frame, uvtile, 0);
}

// Each factory captures its own copy of the environment, so the caller's object need not outlive
// the registration. Log and codecs are shared pointers, so all elements use the same ones, and
// resourcePaths is a function that is asked anew at each lookup.
void registerResourceClasses(ElementDatabase& database, const ResourceEnvironment& environment)
{
    database.registerClass("Image", [environment] {
        return InterfaceHandle(static_cast<mi::neuraylib::IImage*>(new Image(environment)));
    });
    database.registerClass("Lightprofile", [environment] {
        return InterfaceHandle(static_cast<mi::neuraylib::ILightprofile*>(new Lightprofile(environment)));
    });
    database.registerClass("Bsdf_measurement", [environment] {
        return InterfaceHandle(static_cast<mi::neuraylib::IBsdf_measurement*>(new BsdfMeasurement(environment)));
    });
}

} // namespace mdlrt
