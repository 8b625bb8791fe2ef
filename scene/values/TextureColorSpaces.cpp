/*
 * Maps texture colour spaces and normal-map value spaces between their enum, token, name and
 * integer forms, and computes the linear conversion between two value spaces. A conversion takes
 * two steps: getValueSpaceScaleBias derives a scale and bias, or nothing when there is none to
 * apply, and applyValueScaleBias applies them to a vector. The names, the format list and the
 * tokens are shared constants handed out by reference.
 */
#include "scene/values/TextureColorSpaces.h"

#include "scene/usd/SceneTokens.h"

#include <QCoreApplication>

namespace Zelk::SceneGraph {

namespace {

struct AutoTokenType {
    const TfToken token{"auto", TfToken::Immortal{}};
};
constinit const StaticTokenSet<AutoTokenType> AutoToken;

struct ValueSpaceNames {
    const std::string zeroToOneYPos{"zero_to_one_ypos"};
    const std::string zeroToOneYNeg{"zero_to_one_yneg"};
    const std::string minusOneToOneYPos{"minus_one_to_one_ypos"};
    const std::string minusOneToOneYNeg{"minus_one_to_one_yneg"};
    const std::string undefined{"undefined"};
};

const ValueSpaceNames& valueSpaceNames()
{
    // Never deleted, so the references that valueSpaceToName returns stay valid even while other
    // static objects are destroyed at exit.
    static const ValueSpaceNames* names = new ValueSpaceNames;
    return *names;
}

std::string trUtf8(const char* text)
{
    return tr(text).toStdString();
}

} // namespace

QString tr(const char* text, const char* disambiguation, int count)
{
    return QCoreApplication::translate("Zelk::SceneGraph", text, disambiguation, count);
}

std::optional<TextureColorSpace> colorSpaceFromToken(const TfToken& token)
{
    if (token == SceneValueTokens->raw)
        return TextureColorSpace::Raw;
    if (token == SceneValueTokens->sRGB)
        return TextureColorSpace::SRGB;
    return std::nullopt;
}

const TfToken& colorSpaceToToken(TextureColorSpace colorSpace)
{
    switch (colorSpace) {
    case TextureColorSpace::Raw: return SceneValueTokens->raw;
    case TextureColorSpace::SRGB: return SceneValueTokens->sRGB;
    default: return AutoToken->token;
    }
}

// The codes are not the enum's numbers: Raw is 1 in the enum but has code 0, so a cast would turn
// raw into the code of sRGB.
int colorSpaceToCode(TextureColorSpace colorSpace)
{
    switch (colorSpace) {
    case TextureColorSpace::Raw: return 0;
    case TextureColorSpace::SRGB: return 1;
    default: return 2;
    }
}

// Takes the codes of colorSpaceToCode back to tokens; any number but 0 and 1, negative ones
// included, gives "auto".
const TfToken& colorSpaceCodeToToken(int code)
{
    if (code == 0)
        return SceneValueTokens->raw;
    if (code == 1)
        return SceneValueTokens->sRGB;
    return AutoToken->token;
}

std::optional<ValueScaleBias> getValueSpaceScaleBias(const std::optional<ValueSpace>& source,
                                                     const std::optional<ValueSpace>& target)
{
    if (!source || !target || *source == *target)
        return std::nullopt;
    // The fourth component has scale 1 and bias 0 in every result, so alpha passes through
    // unchanged.
    const bool sameY = source->yNegative == target->yNegative;
    const int from = source->range;
    const int to = target->range;
    // Equal ranges can only get here with differing Y directions, so Y is always mirrored: 0.25
    // becomes 1 - 0.25 = 0.75.
    if (from == 0 && to == 0)
        return ValueScaleBias({1, -1, 1, 1}, {0, 1, 0, 0});
    // With y = 0.25, the same direction gives 2 * 0.25 - 1 = -0.5 and the opposite one -2 * 0.25 +
    // 1 = 0.5, the same value negated.
    if (from == 0 && to == 1)
        return sameY ? ValueScaleBias({2, 2, 2, 1}, {-1, -1, -1, 0}) : ValueScaleBias({2, -2, 2, 1}, {-1, 1, -1, 0});
    if (from == 1 && to == 0)
        return sameY ? ValueScaleBias({0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0})
                     : ValueScaleBias({0.5f, -0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0});
    // Around zero the mirror is a plain change of sign, so it needs no bias.
    if (from == 1 && to == 1)
        return ValueScaleBias({1, -1, 1, 1}, {0, 0, 0, 0});
    return std::nullopt;
}

GfVec3f applyValueScaleBias(const GfVec3f& value, const ValueScaleBias& sb)
{
    return GfVec3f(value[0] * sb.scale[0] + sb.bias[0], value[1] * sb.scale[1] + sb.bias[1],
                   value[2] * sb.scale[2] + sb.bias[2]);
}

GfVec4f applyValueScaleBias(const GfVec4f& value, const ValueScaleBias& sb)
{
    return GfVec4f(value[0] * sb.scale[0] + sb.bias[0], value[1] * sb.scale[1] + sb.bias[1],
                   value[2] * sb.scale[2] + sb.bias[2], value[3] * sb.scale[3] + sb.bias[3]);
}

std::optional<VtValue> applyValueScaleBias(const VtValue& value, const ValueScaleBias& scaleBias)
{
    if (value.IsHolding<GfVec3f>())
        return VtValue(applyValueScaleBias(value.UncheckedGet<GfVec3f>(), scaleBias));
    if (value.IsHolding<GfVec4f>())
        return VtValue(applyValueScaleBias(value.UncheckedGet<GfVec4f>(), scaleBias));
    return std::nullopt;
}

const std::shared_ptr<ValueSpaceListDesc>& getNormalMapFormatValueSpaces()
{
    // The entry values run opposite to the Y codes below: here 0 is the Y-negative space, while Y
    // code 0 is the Y-positive one. Don't pass one for the other.
    static const std::shared_ptr<ValueSpaceListDesc> list = [] {
        auto formats = std::make_shared<Zelk::Module::EnumDesc>("normal_map_format");
        formats->addEntry({"zero_to_one_yneg", Zelk::Module::Value(0), trUtf8("DirectX"), std::string()});
        formats->addEntry({"zero_to_one_ypos", Zelk::Module::Value(1), trUtf8("OpenGL"), std::string()});
        return std::make_shared<ValueSpaceListDesc>(trUtf8("Normal map format"), std::move(formats));
    }();
    return list;
}

std::optional<int> valueSpaceToYCode(const ValueSpace& valueSpace)
{
    if (valueSpace == ValueSpace(0, 0))
        return 0;
    if (valueSpace == ValueSpace(0, 1))
        return 1;
    return std::nullopt;
}

// Never fails: every code but 1 gives the Y-positive space. The range is always 0, as the Y codes
// cover no other.
ValueSpace valueSpaceFromYCode(int code)
{
    return ValueSpace(0, code == 1 ? 1 : 0);
}

bool isYCodeNegative(int code)
{
    return code == 1;
}

// The match is exact and case-sensitive; "undefined" gives nothing, so that result of
// valueSpaceToName does not convert back.
std::optional<ValueSpace> valueSpaceFromName(const std::string& name)
{
    const ValueSpaceNames& n = valueSpaceNames();
    if (name == n.zeroToOneYPos)
        return ValueSpace(0, 0);
    if (name == n.zeroToOneYNeg)
        return ValueSpace(0, 1);
    if (name == n.minusOneToOneYPos)
        return ValueSpace(1, 0);
    if (name == n.minusOneToOneYNeg)
        return ValueSpace(1, 1);
    return std::nullopt;
}

const std::string& valueSpaceToName(const ValueSpace& valueSpace)
{
    const ValueSpaceNames& n = valueSpaceNames();
    // Any non-zero yNegative counts as negative here, whereas valueSpaceToYCode accepts exactly 0
    // or 1.
    const bool negative = valueSpace.yNegative != 0;
    if (valueSpace.range == 0)
        return negative ? n.zeroToOneYNeg : n.zeroToOneYPos;
    if (valueSpace.range == 1)
        return negative ? n.minusOneToOneYNeg : n.minusOneToOneYPos;
    return n.undefined;
}

} // namespace Zelk::SceneGraph
