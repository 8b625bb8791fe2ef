#include "rendering/EngineInputValue.h"

#include "image/surfaces/CachedSurface.h"

#include <QString>

#include <cstring>

namespace Dyx::DataRendering {

namespace {

template <typename T>
std::array<T, 4> firstFour(const std::vector<T>& values)
{
    std::array<T, 4> components{};
    for (std::size_t i = 0; i < components.size() && i < values.size(); ++i)
        components[i] = values[i];
    return components;
}

// Same bytes row by row over the first surface's row size and height, each surface
// stepping by its own stride.
bool sameRows(const Zelk::Surfaces::Surface& first, const Zelk::Surfaces::Surface& second)
{
    const uint32_t rowSize = first.getRowSize();
    for (uint32_t y = 0; y < first.desc.height; ++y)
        if (std::memcmp(first.row(y), second.row(y), rowSize) != 0)
            return false;
    return true;
}

bool sameImage(const std::shared_ptr<Zelk::Image::Core::CachedSurface>& first,
               const std::shared_ptr<Zelk::Image::Core::CachedSurface>& second)
{
    if (first == second)
        return true;
    if (!first || !second || !(first->getDesc() == second->getDesc()))
        return false;
    const std::shared_ptr<Zelk::Surfaces::Surface> a = first->acquireSurface(false, true);
    const std::shared_ptr<Zelk::Surfaces::Surface> b = second->acquireSurface(false, true);
    if (!a || !b || !a->pixels || !b->pixels)
        return false;
    return a == b || a->pixels == b->pixels || sameRows(*a, *b);
}

} // namespace

EngineInputValue::EngineInputValue(unsigned uid_, const std::string& text_)
    : uid(uid_)
    , type(QuelmValueType_Text)
    , text(text_)
{
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    codeUnits.reserve(std::size_t(decoded.size()) + 1);
    for (const QChar unit : decoded)
        codeUnits.push_back(unit.unicode());
    codeUnits.push_back(0);
}

EngineInputValue::EngineInputValue(unsigned uid_, const std::vector<int>& values)
    : uid(uid_)
    , intValues(firstFour(values))
{
    switch (values.size()) {
    case 2: type = QuelmValueType_Integer2; break;
    case 3: type = QuelmValueType_Integer3; break;
    case 4: type = QuelmValueType_Integer4; break;
    default: type = QuelmValueType_Integer; break;
    }
}

EngineInputValue::EngineInputValue(unsigned uid_, const std::vector<float>& values)
    : uid(uid_)
    , floatValues(firstFour(values))
{
    switch (values.size()) {
    case 2: type = QuelmValueType_Float2; break;
    case 3: type = QuelmValueType_Float3; break;
    case 4: type = QuelmValueType_Float4; break;
    default: type = QuelmValueType_Float; break;
    }
}

EngineInputValue::EngineInputValue(unsigned uid_, float value)
    : uid(uid_)
    , type(QuelmValueType_Float)
    , floatValues{value, 0.0f, 0.0f, 0.0f}
{
}

EngineInputValue::EngineInputValue(unsigned uid_, int value)
    : uid(uid_)
    , type(QuelmValueType_Integer)
    , intValues{value, 0, 0, 0}
{
}

EngineInputValue::EngineInputValue(unsigned uid_, std::shared_ptr<Zelk::Image::Core::CachedSurface> image_)
    : uid(uid_)
    , type(QuelmValueType_Image)
    , image(std::move(image_))
{
}

bool EngineInputValue::operator==(const EngineInputValue& other) const
{
    if (uid != other.uid || type != other.type || identifier != other.identifier)
        return false;
    switch (type) {
    case QuelmValueType_Float:
    case QuelmValueType_Float2:
    case QuelmValueType_Float3:
    case QuelmValueType_Float4:
        // Element-wise float comparison: a NaN makes the values unequal.
        for (std::size_t i = 0; i < floatValues.size(); ++i)
            if (!(floatValues[i] == other.floatValues[i]))
                return false;
        return true;
    case QuelmValueType_Integer:
    case QuelmValueType_Integer2:
    case QuelmValueType_Integer3:
    case QuelmValueType_Integer4:
        return intValues == other.intValues;
    case QuelmValueType_Image:
        return sameImage(image, other.image);
    case QuelmValueType_Text:
        return text == other.text;
    default:
        return true;
    }
}

QuelmTextureInput_* EngineInputValue::lockImage()
{
    if (!image)
        return nullptr;
    const std::shared_ptr<Zelk::Surfaces::Surface> surface = image->acquireSurface(true, true);
    if (!surface)
        return nullptr;
    lockedTexture.reset();
    lockedTexture.emplace(surface);
    const QuelmImage_& record = lockedTexture->image;
    texture = QuelmTextureInput_{};
    texture.image = record;
    texture.width = record.width;
    texture.height = record.height;
    texture.pixelFormat = record.pixelFormat;
    texture.mipmapCount = record.mipmapCount;
    return &texture;
}

void EngineInputValue::unlockImage()
{
    lockedTexture.reset();
    texture = QuelmTextureInput_{};
}

const void* EngineInputValue::payload() const
{
    switch (type) {
    case QuelmValueType_Float:
    case QuelmValueType_Float2:
    case QuelmValueType_Float3:
    case QuelmValueType_Float4:
        return floatValues.data();
    case QuelmValueType_Integer:
    case QuelmValueType_Integer2:
    case QuelmValueType_Integer3:
    case QuelmValueType_Integer4:
        return intValues.data();
    case QuelmValueType_Image:
        return &texture;
    case QuelmValueType_Text:
        return codeUnits.empty() ? nullptr : codeUnits.data();
    default:
        return nullptr;
    }
}

void addEngineInput(EngineInputTable& table, const QSharedPointer<EngineInputValue>& value)
{
    if (value->uid != 0)
        table.replace(value->uid, value);
    else
        table.insert(value->uid, value);
}

} // namespace Dyx::DataRendering
