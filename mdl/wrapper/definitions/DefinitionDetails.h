#pragma once
// What module descriptions read of one definition, gathered in one transaction.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class AnnotationsController;
class Context;
class ParametersController;
class Type;

// What descriptions of a module read of one function or material definition, read in one
// transaction of the current scope. Invalid when the database holds no such definition.
struct DefinitionDetails
{
    bool valid = false;
    bool exported = false;
    bool fieldAccess = false;
    bool arrayConstructor = false;
    std::shared_ptr<Type> returnType;
    std::shared_ptr<AnnotationsController> annotations;
    std::shared_ptr<ParametersController> parameters;

    static DefinitionDetails read(Context* context, const std::string& dbName);
};

// The struct, enum and alias types a module declares, in the module's order.
std::vector<std::shared_ptr<Type>> readModuleTypes(Context* context, const std::string& moduleDBName);

} // namespace Zelk::IRay
