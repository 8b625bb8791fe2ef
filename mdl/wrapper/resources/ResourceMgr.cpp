/*
 * Adds and removes resource search folders through the context's path manager, reporting failure
 * as text and success as an empty optional. The free functions reach the manager through a context
 * that may be null, and ScopedResourcePath uses them to pair an addition with a removal.
 */
#include "mdl/wrapper/resources/ResourceMgr.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/PathMgr.h"

namespace Zelk::IRay {

namespace {

// Already an optional, so that both branches of the conditionals below have the same type.
const std::optional<std::string> notStarted = "the runtime is not started";

} // namespace

ResourceMgr::ResourceMgr(Context* owner)
    : context(owner)
{
}

std::optional<std::string> ResourceMgr::addResourcePath(const std::string& folder)
{
    const auto paths = context->getPathMgr();
    return paths ? paths->addPath(PathMgr::ResourcePath, folder) : notStarted;
}

std::optional<std::string> ResourceMgr::removeResourcePath(const std::string& folder)
{
    const auto paths = context->getPathMgr();
    return paths ? paths->removePath(PathMgr::ResourcePath, folder) : notStarted;
}

// A null context and a context without a resource manager give the same text, so callers need no
// check of their own.
std::optional<std::string> addResourcePath(Context* context, const std::string& folder)
{
    const auto resources = context ? context->getResourceMgr() : nullptr;
    return resources ? resources->addResourcePath(folder) : notStarted;
}

std::optional<std::string> addResourcePath(const std::shared_ptr<Context>& context, const std::string& folder)
{
    return addResourcePath(context.get(), folder);
}

std::optional<std::string> removeResourcePath(Context* context, const std::string& folder)
{
    const auto resources = context ? context->getResourceMgr() : nullptr;
    return resources ? resources->removeResourcePath(folder) : notStarted;
}

std::optional<std::string> removeResourcePath(const std::shared_ptr<Context>& context, const std::string& folder)
{
    return removeResourcePath(context.get(), folder);
}

// With a null owner the lifetime stays an empty weak pointer, which counts as expired, so the
// destructor then does nothing.
ScopedResourcePath::ScopedResourcePath(Context*& owner, const std::string& path)
    : context(owner)
    , contextLifetime(owner ? owner->lifetime() : std::weak_ptr<const void>())
    , folder(path)
{
    // A folder the runtime does not take is said; what needs it then fails on its own.
    if (const std::optional<std::string> failure = addResourcePath(context, folder); failure && context)
        context->log(*failure, 1);
}

// The raw context pointer may dangle by now; the lifetime has to be tested before the pointer is
// used.
ScopedResourcePath::~ScopedResourcePath()
{
    // A folder that was never added has nothing to remove; the line says so.
    if (!contextLifetime.expired())
        if (const std::optional<std::string> failure = removeResourcePath(context, folder))
            context->log(*failure, 1);
}

} // namespace Zelk::IRay
