/*
 * Publishes two process-wide values between threads without a lock. Each release store pairs with
 * the acquire load of the same field, so a reader that sees a new manager also sees what was
 * written before it.
 */
#include "platform/graphics/GraphicsContext.h"

namespace virel::usd::graphics {

GraphicsContext& GraphicsContext::get()
{
    // Constructed on the first call; C++ makes that initialisation thread-safe.
    static GraphicsContext context;
    return context;
}

void GraphicsContext::setComponentManager(const IKRXComponentManager* manager)
{
    m_componentManager.store(manager, std::memory_order_release);
}

void GraphicsContext::setRendererSlot(uint32_t slot)
{
    m_rendererSlot.store(slot, std::memory_order_release);
}

const IKRXComponentManager* GraphicsContext::componentManager() const
{
    return m_componentManager.load(std::memory_order_acquire);
}

uint32_t GraphicsContext::rendererSlot() const
{
    return m_rendererSlot.load(std::memory_order_acquire);
}

} // namespace virel::usd::graphics
