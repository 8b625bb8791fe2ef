#pragma once
// The runtime's resource search folders, and a resource folder added for one scope.

#include <memory>
#include <optional>
#include <string>

namespace Zelk::IRay {

class Context;

// The runtime's resource search folders, through the context's path manager.
class ResourceMgr
{
public:
    explicit ResourceMgr(Context* context);

    // None when the runtime took the change, else why not (as the path manager's).
    [[nodiscard]] std::optional<std::string> addResourcePath(const std::string& folder);
    [[nodiscard]] std::optional<std::string> removeResourcePath(const std::string& folder);

private:
    Context* context;
};

// None when the runtime took the change, else why not: the context has no resource manager
// (runtime not started) or the runtime refused the folder.
[[nodiscard]] std::optional<std::string> addResourcePath(Context* context, const std::string& folder);
[[nodiscard]] std::optional<std::string> addResourcePath(const std::shared_ptr<Context>& context,
                                                         const std::string& folder);
[[nodiscard]] std::optional<std::string> removeResourcePath(Context* context, const std::string& folder);
[[nodiscard]] std::optional<std::string> removeResourcePath(const std::shared_ptr<Context>& context,
                                                            const std::string& folder);

// Adds a resource folder for its lifetime; removes it again unless the context is gone.
class ScopedResourcePath
{
public:
    ScopedResourcePath(Context*& context, const std::string& folder);
    ~ScopedResourcePath();
    ScopedResourcePath(const ScopedResourcePath&) = delete;
    ScopedResourcePath& operator=(const ScopedResourcePath&) = delete;

private:
    Context* context;
    std::weak_ptr<const void> contextLifetime;
    std::string folder;
};

} // namespace Zelk::IRay
