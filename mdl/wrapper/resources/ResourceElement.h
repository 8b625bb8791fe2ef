#pragma once
// Database elements of file resources (light profiles, measured BSDFs), one per file path while used.

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/database/SceneElement.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/Images.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace Zelk::IRay {

template <>
struct SceneElementTypeName<mi::neuraylib::ILightprofile>
{
    static const char* typeName() { return "Lightprofile"; }
};

template <>
struct SceneElementTypeName<mi::neuraylib::IBsdf_measurement>
{
    static const char* typeName() { return "Bsdf_measurement"; }
};

// The name handed to the runtime for a resource file: relative paths unchanged (the runtime
// resolves them against its resource paths); an existing absolute file as its canonical
// path, its folder added to the resource paths. Empty for an absolute path with no file.
std::optional<std::string> resourceFileName(Context* context, const std::string& path);
// An absolute path with no file behind it: known to fail without asking the runtime.
bool resourceFileMissing(const std::string& path);
// Logs the warning of a failed load and says whether the load succeeded.
[[nodiscard]] bool checkResourceLoad(Context* context, mi::Sint32 result);

// One database element of a file-based resource kind (light profile, measured BSDF),
// created under a name or adopted when one of that name exists.
template <class T>
class ResourceElement
{
public:
    ResourceElement(Context* context, const std::string& name) : element(context, name)
    {
        {
            const TransactionGuard lookup = TransactionGuard::ofCurrentScope(context);
            if (!lookup || element.access(lookup.get()))
                return;
        }
        TransactionGuard transaction = context->createTransaction();
        if (!transaction)
            return;
        const bool created = element.create(transaction.get(), [&transaction] {
            return mi::base::Handle<T>(transaction->template create<T>(SceneElementTypeName<T>::typeName()));
        });
        if (!created || !element.store(transaction.get()))
            transaction.abort = true;
    }
    virtual ~ResourceElement() = default;
    ResourceElement(const ResourceElement&) = delete;
    ResourceElement& operator=(const ResourceElement&) = delete;

    [[nodiscard]] bool setFile(const std::string& path)
    {
        const std::optional<std::string> name = resourceFileName(element.context, path);
        if (!name)
            return false;
        // Committed whatever the load gives: a failed load leaves the element as it was.
        const TransactionGuard transaction = element.context->createTransaction();
        const mi::base::Handle<T> edited(transaction ? transaction->template edit<T>(element.name.c_str()) : nullptr);
        return edited && checkResourceLoad(element.context, load(*edited, name->c_str()));
    }

    const std::string& getDBName() const { return element.name; }

    // None without an element or a file name.
    std::optional<std::string> getFileName() const
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(element.context);
        const auto found = element.access(transaction.get());
        const char* name = found ? found->get_filename() : nullptr;
        if (!name || !*name)
            return std::nullopt;
        return std::string(name);
    }

protected:
    virtual mi::Sint32 load(T& target, const char* name) const = 0;

private:
    SceneElement<T> element;
};

// One shared element per file path, as spelled, while somebody uses it. Holds its elements
// weakly: an element nobody uses leaves the database.
template <class Element>
class ResourceElementMgr
{
public:
    ResourceElementMgr(Context* context, std::string prefix) : context(context), prefix(std::move(prefix)) {}

    // Empty when the file cannot be loaded; the map is then left as it was.
    std::shared_ptr<Element> get(const std::string& path)
    {
        if (const auto found = elements.find(path); found != elements.end())
            if (auto alive = found->second.lock())
                return alive;
        const auto database = context->getDatabase();
        if (!database || resourceFileMissing(path))
            return nullptr;
        auto created = std::make_shared<Element>(context, database->generateUniqueName(prefix));
        if (!created->setFile(path))
            return nullptr;
        elements[path] = created;
        return created;
    }

    bool has(const std::string& path) const
    {
        const auto found = elements.find(path);
        return found != elements.end() && !found->second.expired();
    }

private:
    Context* context;
    std::string prefix;
    std::unordered_map<std::string, std::weak_ptr<Element>> elements;
};

} // namespace Zelk::IRay
