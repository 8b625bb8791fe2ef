#include "mdl/wrapper/resources/ResourceMgr.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/PathMgr.h"

namespace Zelk::IRay {

ResourceMgr::ResourceMgr(Context* owner)
    : context(owner)
{
}

bool ResourceMgr::addResourcePath(const std::string& folder)
{
    const auto paths = context->getPathMgr();
    return paths && paths->addPath(PathMgr::ResourcePath, folder);
}

bool ResourceMgr::removeResourcePath(const std::string& folder)
{
    const auto paths = context->getPathMgr();
    return paths && paths->removePath(PathMgr::ResourcePath, folder);
}

bool addResourcePath(Context* context, const std::string& folder)
{
    const auto resources = context ? context->getResourceMgr() : nullptr;
    return resources && resources->addResourcePath(folder);
}

bool addResourcePath(const std::shared_ptr<Context>& context, const std::string& folder)
{
    return addResourcePath(context.get(), folder);
}

bool removeResourcePath(Context* context, const std::string& folder)
{
    const auto resources = context ? context->getResourceMgr() : nullptr;
    return resources && resources->removeResourcePath(folder);
}

bool removeResourcePath(const std::shared_ptr<Context>& context, const std::string& folder)
{
    return removeResourcePath(context.get(), folder);
}

ScopedResourcePath::ScopedResourcePath(Context*& owner, const std::string& path)
    : context(owner)
    , contextLifetime(owner ? owner->lifetime() : std::weak_ptr<const void>())
    , folder(path)
{
    // The path manager logs a folder it cannot add.
    (void)addResourcePath(context, folder);
}

ScopedResourcePath::~ScopedResourcePath()
{
    // A folder that was never added has nothing to remove.
    if (!contextLifetime.expired())
        (void)removeResourcePath(context, folder);
}

} // namespace Zelk::IRay
