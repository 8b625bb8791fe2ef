#include "mdl/sdk/Definition.h"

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

} // namespace Zelk::IRay
