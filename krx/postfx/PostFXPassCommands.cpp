/*
 * Opens a pass's recording with its effect set, and resolves graph handles into textures that can
 * be bound.
 */
#include "krx/postfx/PostFXPassCommands.h"

#include "krx/effects/EffectDatabase.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/postfx/PostFXBackend.h"

namespace Zelk::KRX::PostFX {

// The caller must finish with drawTriangleAndEnd or dispatchAndEnd, which destroy this context.
PassCommands beginPassCommands(KRXPassContext* pass, const char* effect)
{
    const PassCommands commands(pass->pushContext->createImmediateStateContext(pass->pushContext));
    commands.setEffect(backendServices().effectDB->getEffect(effect));
    return commands;
}

uint32_t passTexture(KRXPassContext* pass, uint32_t handle)
{
    return backendServices().renderGraph->checkTextureHandle(pass->pass, handle);
}

} // namespace Zelk::KRX::PostFX
