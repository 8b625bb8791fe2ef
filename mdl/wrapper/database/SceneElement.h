#pragma once
// Ties one named database element to the wrapper that made it, until the database holds it.

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlRuntime.h>

#include <string>

namespace Zelk::IRay {

// Texts of the holder's warnings.
const char* sceneElementStoreText(mi::Sint32 result);
const char* sceneElementRemoveText(mi::Sint32 result);

template <typename T>
struct SceneElementTypeName;

template <>
struct SceneElementTypeName<mi::neuraylib::IScene_element>
{
    static const char* typeName() { return "Scene_element"; }
};

// Ties one named element of the runtime's database to the wrapper that made it: created and
// stored in the caller's transaction, removed when the holder goes. It never replaces an
// element that exists already. Once stored, the element is reached through the database only.
template <typename T>
class SceneElement
{
public:
    SceneElement(Context* context, std::string name) : context(context), name(std::move(name)) {}
    ~SceneElement()
    {
        element.reset();
        if (!stored)
            return;
        TransactionGuard transaction = context->createTransaction();
        if (!transaction || !exists(transaction.get()))
            return;
        if (const mi::Sint32 result = transaction->remove(name.c_str(), false); result != 0)
            context->log(sceneElementRemoveText(result), 1);
    }
    SceneElement(const SceneElement&) = delete;
    SceneElement& operator=(const SceneElement&) = delete;

    template <typename Creator>
    [[nodiscard]] bool create(mi::neuraylib::ITransaction* transaction, Creator creator)
    {
        if (exists(transaction)) {
            context->log("Overwriting the element '" + name + "' that already exist in the database. ", 1);
            return false;
        }
        element = creator();
        if (!element) {
            context->log(std::string("Fail to create scene element of type '") + SceneElementTypeName<T>::typeName() + "'", 1);
            return false;
        }
        return true;
    }

    [[nodiscard]] bool store(mi::neuraylib::ITransaction* transaction)
    {
        if (exists(transaction)) {
            context->log("Scene element already stored '" + name + "'", 1);
            return true;
        }
        if (!element)
            return false;
        const mi::Sint32 result = transaction->store(element.get(), name.c_str(), 0);
        if (result != 0) {
            context->log(sceneElementStoreText(result), 1);
            return false;
        }
        stored = true;
        // The database holds the element now. A later edit stores a copy in its place, and a
        // handle kept here would hold the first version beside it as long as the wrapper lives.
        element.reset();
        return true;
    }

    mi::base::Handle<const T> access(mi::neuraylib::ITransaction* transaction) const
    {
        return mi::base::Handle<const T>(transaction ? transaction->access<T>(name.c_str()) : nullptr);
    }

    bool isStored() const { return stored; }

    Context* const context;
    const std::string name;
    mi::base::Handle<T> element;

private:
    bool exists(mi::neuraylib::ITransaction* transaction) const { return access(transaction).is_valid_interface(); }

    bool stored = false;
};

} // namespace Zelk::IRay
