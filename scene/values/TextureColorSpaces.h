#pragma once
// The colour spaces of texture inputs and the value spaces of normal maps.

#include "module/CompoundDesc.h"
#include "scene/usdvalues/UsdValues.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace Zelk::SceneGraph {

// The source colour space of a texture input; tokens "auto", "raw" and "sRGB".
enum class TextureColorSpace : int { Auto = 0, Raw = 1, SRGB = 2 };

// The value space of normal-map values: range 0 spans [0, 1], range 1 spans [-1, 1] (any
// other range is no valid space); yNegative 1 when Y grows downwards (DirectX), 0 upwards.
struct ValueSpace {
    ValueSpace(int range_, int yNegative_) : range(range_), yNegative(yNegative_) {}
    bool operator==(const ValueSpace& other) const { return range == other.range && yNegative == other.yNegative; }
    int range;
    int yNegative;
};

// v * scale + bias, component by component; the default is the identity.
struct ValueScaleBias {
    ValueScaleBias() : scale(1.0f, 1.0f, 1.0f, 1.0f), bias(0.0f, 0.0f, 0.0f, 0.0f) {}
    ValueScaleBias(const GfVec4f& scale_, const GfVec4f& bias_) : scale(scale_), bias(bias_) {}
    GfVec4f scale;
    GfVec4f bias;
};

// A translated caption and the selectable value spaces (entry names are value-space names).
struct ValueSpaceListDesc {
    ValueSpaceListDesc(std::string label_, std::shared_ptr<Zelk::Module::EnumDesc> enumDesc_)
        : label(std::move(label_)), enumDesc(std::move(enumDesc_))
    {
    }
    std::string label;
    std::shared_ptr<Zelk::Module::EnumDesc> enumDesc;
};

// Raw for "raw", SRGB for "sRGB", nothing for any other token ("auto" included).
std::optional<TextureColorSpace> colorSpaceFromToken(const TfToken& token);
const TfToken& colorSpaceToToken(TextureColorSpace colorSpace);

// The colour-space code of a texture's source colour space: 0 raw, 1 sRGB, 2 every other.
int colorSpaceToCode(TextureColorSpace colorSpace);
const TfToken& colorSpaceCodeToToken(int code);

// Nothing unless both spaces are given and differ and both ranges are 0 or 1.
std::optional<ValueScaleBias> getValueSpaceScaleBias(const std::optional<ValueSpace>& source,
                                                     const std::optional<ValueSpace>& target);
// GfVec3f and GfVec4f values are converted; any other value gives nothing.
std::optional<VtValue> applyValueScaleBias(const VtValue& value, const ValueScaleBias& scaleBias);
GfVec3f applyValueScaleBias(const GfVec3f& value, const ValueScaleBias& scaleBias);
GfVec4f applyValueScaleBias(const GfVec4f& value, const ValueScaleBias& scaleBias);

// The "normal_map_format" list (DirectX selects "zero_to_one_yneg", OpenGL
// "zero_to_one_ypos"), built once with the translations installed at that moment.
const std::shared_ptr<ValueSpaceListDesc>& getNormalMapFormatValueSpaces();

// The Y code of the range-0 value spaces: 0 "zero_to_one_ypos", 1 "zero_to_one_yneg".
std::optional<int> valueSpaceToYCode(const ValueSpace& valueSpace);
ValueSpace valueSpaceFromYCode(int code);
bool isYCodeNegative(int code);

std::optional<ValueSpace> valueSpaceFromName(const std::string& name);
// "zero_to_one_ypos" ... "minus_one_to_one_yneg"; "undefined" for another range.
const std::string& valueSpaceToName(const ValueSpace& valueSpace);

// Translation in the context "Zelk::SceneGraph".
QString tr(const char* text, const char* disambiguation = nullptr, int count = -1);

} // namespace Zelk::SceneGraph
