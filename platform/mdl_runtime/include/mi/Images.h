#pragma once
// Pixel buffers (tiles, canvases), the image API that makes canvases, and the resource
// elements "Image", "Lightprofile" and "Bsdf_measurement".
//
// Pixel type names: "Sint8" (8-bit grey, 0..255), "Sint32" (32-bit integer), "Float32",
// "Float32<2>", "Float32<3>", "Float32<4>", "Rgb", "Rgba" (8 bits per component), "Rgbe",
// "Rgbea" (8-bit mantissas with a shared exponent, plus 8-bit alpha), "Rgb_16", "Rgba_16"
// (16 bits per component), "Rgb_fp" (3 floats), "Color" (4 floats).
// Tile data: rows packed without padding, top row first, components interleaved.

#include "mi/BaseInterface.h"
#include "mi/DataTypes.h"
#include "mi/Runtime.h"

namespace mi::neuraylib {

class ITile : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2AC0, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C0ULL)
    virtual Uint32 get_resolution_x() const = 0;
    virtual Uint32 get_resolution_y() const = 0;
    virtual const char* get_type() const = 0;
    // RGBA in floats (normalised for integer types; grey types fill r, g and b; alpha 1 when
    // the type has none). Out-of-range coordinates read zeros / write nothing.
    virtual void get_pixel(Uint32 x, Uint32 y, Float32* floats) const = 0;
    virtual void set_pixel(Uint32 x, Uint32 y, const Float32* floats) = 0;
    virtual const void* get_data() const = 0;
    virtual void* get_data() = 0;
};

class ICanvas_base : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2AC1, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C1ULL)
    virtual Uint32 get_resolution_x() const = 0;
    virtual Uint32 get_resolution_y() const = 0;
    virtual const char* get_type() const = 0;
    virtual Uint32 get_layers_size() const = 0;
    // 0 means "the default gamma of the pixel type".
    virtual Float32 get_gamma() const = 0;
    virtual void set_gamma(Float32 gamma) = 0;
};

class ICanvas : public ICanvas_base {
public:
    MI_INTERFACE_ID(ICanvas_base, 0x7C5E2AC2, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C2ULL)
    // One reference for the caller; null for a layer out of range.
    virtual const ITile* get_tile(Uint32 layer = 0) const = 0;
    virtual ITile* get_tile(Uint32 layer = 0) = 0;
};

class IImage_api : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2AC3, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C3ULL)
    // A canvas owned by the runtime, pixels zeroed. Null for an unknown pixel type, a zero
    // size, layers != 1 without cubemap (a cubemap has 6 layers) or a buffer over 2 GiB.
    virtual ICanvas* create_canvas(const char* pixelType, Uint32 width, Uint32 height, Uint32 layers = 1,
                                   bool isCubemap = false, Float32 gamma = 0.0f) const = 0;
    // 0 for an unknown pixel type.
    virtual Uint32 get_components_per_pixel(const char* pixelType) const = 0;
    virtual Uint32 get_bytes_per_component(const char* pixelType) const = 0;
};

// Element "Image": pixels from a canvas or from a file.
class IImage : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2AC4, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C4ULL)
    // Shared: keeps the caller's canvas (retained, no copy); otherwise copies its pixels.
    // False for a null canvas or an unknown pixel type.
    virtual bool set_from_canvas(const ICanvas* canvas, bool shared = true) = 0;
    // Names a file (absolute, or relative to the resource paths, then the current folder)
    // whose header an image plug-in checked; its pixels are decoded when the canvas is first
    // asked for. 0 named; -1 null or empty path; -2 file not found; -4 no plug-in reads it or
    // its header is damaged or over the decode budget (message in the context and the log).
    virtual Sint32 reset_file(const char* path, const char* selector = nullptr,
                              IMdl_execution_context* context = nullptr) = 0;
    virtual bool is_valid() const = 0;
    // The resolved file name, null for canvas images.
    virtual const char* get_filename(Size frame = 0, Size uvtile = 0) const = 0;
    // The name given to reset_file, null for canvas images.
    virtual const char* get_original_filename() const = 0;
    // One reference for the caller; null when the image holds nothing or its file does not
    // decode (the reason in the log, once). The first call decodes a file's pixels; a decode
    // without memory throws std::bad_alloc.
    virtual const ICanvas* get_canvas(Size frame = 0, Size uvtile = 0, Uint32 level = 0) const = 0;
    // The image's size without decoding it: a canvas's, or what a file's header declares
    // (0 when only the decode tells).
    virtual Uint32 get_resolution_x(Size frame = 0, Size uvtile = 0, Uint32 level = 0) const = 0;
    virtual Uint32 get_resolution_y(Size frame = 0, Size uvtile = 0, Uint32 level = 0) const = 0;
    // A name with a sequence or uv-tile marker names a set: its frames (`frame` above counts
    // from 0 in ascending frame number) and each frame's tiles. One frame of one tile (0, 0)
    // for a single file or a canvas, none for an empty image.
    virtual Size get_length() const = 0;
    virtual Size get_frame_number(Size frame) const = 0;
    virtual Size get_frame_length(Size frame) const = 0;
    // The uv index of a tile of a frame; false when there is no such tile.
    virtual bool get_uvtile_uv(Size frame, Size uvtile, Sint32& u, Sint32& v) const = 0;
    virtual bool is_uvtile() const = 0;
    virtual bool is_animated() const = 0;
};

enum Lightprofile_degree : Uint32 { LIGHTPROFILE_HERMITE_BASE_1 = 1, LIGHTPROFILE_HERMITE_BASE_3 = 3 };
// Exactly one of clockwise / counter-clockwise.
enum Lightprofile_flags : Uint32 { LIGHTPROFILE_CLOCKWISE = 1, LIGHTPROFILE_COUNTER_CLOCKWISE = 2 };

// Element "Lightprofile": an IES LM-63 photometric file.
class ILightprofile : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2AC5, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C5ULL)
    // Resolutions 0 keep the file's angles; otherwise the data is resampled on a regular grid
    // of that many angles. 0 read; -1 null or empty name; -2 file not found; -3 bad degree or
    // flags (or a resolution of 1); -4 file format error; -5 a valid file of type A or B
    // photometry, which is not read. A failure keeps the previous content.
    virtual Sint32 reset_file(const char* name, Uint32 resolutionPhi = 0, Uint32 resolutionTheta = 0,
                              Uint32 degree = LIGHTPROFILE_HERMITE_BASE_1,
                              Uint32 flags = LIGHTPROFILE_COUNTER_CLOCKWISE) = 0;
    virtual bool is_valid() const = 0;
    virtual const char* get_filename() const = 0;
    virtual const char* get_original_filename() const = 0;
    virtual Uint32 get_degree() const = 0;
    virtual Uint32 get_flags() const = 0;
    virtual Uint32 get_resolution_phi() const = 0;
    virtual Uint32 get_resolution_theta() const = 0;
    // Angles in radians; 0 out of range.
    virtual Float32 get_phi(Uint32 index) const = 0;
    virtual Float32 get_theta(Uint32 index) const = 0;
    // resolution_phi * resolution_theta values, theta fastest, normalised to a maximum of 1;
    // null when invalid.
    virtual const Float32* get_data() const = 0;
    // Candela of a normalised value 1.
    virtual Float64 get_candela_multiplier() const = 0;
};

// Element "Bsdf_measurement": an isotropic measured BSDF (MBSDF file).
class IBsdf_measurement : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2AC6, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C30C6ULL)
    enum Part : Uint32 { REFLECTION = 0, TRANSMISSION = 1 };
    enum Data_type : Uint32 { SCALAR = 0, RGB = 1 };
    // 0 read; -1 null or empty name; -2 file not found; -4 file format error.
    // A failure keeps the previous content.
    virtual Sint32 reset_file(const char* name) = 0;
    virtual bool is_valid() const = 0;
    virtual const char* get_filename() const = 0;
    virtual const char* get_original_filename() const = 0;
    virtual bool has_part(Part part) const = 0;
    // 0 when the part is missing.
    virtual Uint32 get_resolution_theta(Part part) const = 0;
    virtual Uint32 get_resolution_phi(Part part) const = 0;
    virtual Data_type get_data_type(Part part) const = 0;
    // theta_in x theta_out x phi values (x 3 for RGB), phi fastest; null when missing.
    virtual const Float32* get_data(Part part) const = 0;
};

} // namespace mi::neuraylib
