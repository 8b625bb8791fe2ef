#pragma once
// The interface that supplies, by key, the pixels of resources the program renders itself.

#include <memory>
#include <string>

namespace Zelk::IRay {

class Canvas;
class Context;

// Supplies the pixels of resources the system renders itself, by key.
class CanvasProvider
{
public:
    virtual ~CanvasProvider() = default;
    // Empty when the provider has nothing for the key.
    virtual std::shared_ptr<Canvas> getCanvas(Context* context, const std::string& key) = 0;
};

} // namespace Zelk::IRay
