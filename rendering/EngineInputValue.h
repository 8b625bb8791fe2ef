#pragma once
// One value for one engine input, with the payload the engine reads through its address.

#include "quelm/QuelmEngineApi.h"
#include "rendering/engine/EngineImage.h"

#include <QMultiMap>
#include <QSharedPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Image::Core {
class CachedSurface;
}

namespace Dyx::DataRendering {

// One value for one engine input. The engine reads the payload of its type (floats, ints,
// the texture record or the UTF-16 code units) through the address pushed with it.
struct EngineInputValue
{
    // Type 6.
    EngineInputValue(unsigned uid, const std::string& text);
    // Types 8, 9, 10 by element count, else 4; missing components are 0.
    EngineInputValue(unsigned uid, const std::vector<int>& values);
    // Types 1, 2, 3 by element count, else 0.
    EngineInputValue(unsigned uid, const std::vector<float>& values);
    // Type 0.
    EngineInputValue(unsigned uid, float value);
    // Type 4.
    EngineInputValue(unsigned uid, int value);
    // Type 5.
    EngineInputValue(unsigned uid, std::shared_ptr<Zelk::Image::Core::CachedSurface> image);

    bool operator==(const EngineInputValue& other) const;
    bool operator!=(const EngineInputValue& other) const { return !(*this == other); }

    // Refreshes `texture` in place from the image's surface and returns its address; null
    // without an image or without a surface (then nothing changes).
    QuelmTextureInput_* lockImage();
    // Lets the surface go and zeroes `texture`.
    void unlockImage();

    // The address the engine reads for this value's type; null for types without payload.
    const void* payload() const;

    std::uint32_t uid = 0;
    std::int32_t type = 0;
    std::string identifier;
    std::array<std::int32_t, 4> intValues{};
    std::array<float, 4> floatValues{};
    std::string text;
    // For type 6: the text as UTF-16 code units, each widened to 32 bits, then a 0.
    std::vector<std::uint32_t> codeUnits;
    std::shared_ptr<Zelk::Image::Core::CachedSurface> image;
    QuelmTextureInput_ texture{};
    // Present from a lock to the next unlock: keeps the pixels the engine reads alive.
    std::optional<Engine::SurfaceImage> lockedTexture;
};

// Values by engine input uid. value(uid) gives the value added last under the uid, or null.
using EngineInputTable = QMultiMap<unsigned int, QSharedPointer<EngineInputValue>>;

// uid not 0: replaces the value stored under the uid (or inserts it); uid 0: inserts one more
// entry, found first by a lookup of 0.
void addEngineInput(EngineInputTable& table, const QSharedPointer<EngineInputValue>& value);

} // namespace Dyx::DataRendering
