#pragma once
// The swap store of the surface cache: keeps pixels out of memory under a key.

#include "image/surfaces/Surface.h"

#include <memory>
#include <string>

namespace Zelk::Image::Core {

// Swap store of the surface cache: keeps pixels out of memory under a key.
class ISurfaceStore
{
public:
    virtual ~ISurfaceStore() = default;
    // A non-empty key on success; an empty key keeps the pixels in memory.
    virtual std::string store(const std::shared_ptr<Surfaces::Surface>& surface) = 0;
    // A new surface equal to the stored one; empty on failure.
    virtual std::shared_ptr<Surfaces::Surface> load(const std::string& key) = 0;
    virtual void remove(const std::string& key) = 0;
};

} // namespace Zelk::Image::Core
