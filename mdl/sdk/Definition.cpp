/*
 * Holds a definition's database name and owning module, and leaves the overload search to that
 * module; without a module the search gives an empty pointer.
 */
#include "mdl/sdk/Definition.h"

#include "mdl/sdk/MDLModule.h"

namespace Zelk::IRay {

Definition::Definition(MDLModule* owner, std::string name)
    : module(owner), dbName(std::move(name))
{
}

Definition::~Definition() = default;

const std::string& Definition::getDBName() const
{
    return dbName;
}

std::shared_ptr<FunctionDefinition> FunctionDefinition::findOverloadForArguments(const ArgumentTypes& arguments) const
{
    return getModule() ? getModule()->findOverloadForArguments(*this, arguments) : nullptr;
}

} // namespace Zelk::IRay
