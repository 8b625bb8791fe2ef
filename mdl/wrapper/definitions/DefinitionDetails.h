#pragma once
// What module descriptions read of one definition, gathered in one transaction.

#include "mdl/wrapper/annotations/AnnotationBlocks.h"

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class AnnotationsController;
class Context;
class ConvertedTypes;
class Data;
class ElementParametersController;
class MDLTypeBase;

// What descriptions of a module read of one function or material definition, read in one
// transaction of the current scope. Invalid when the database holds no such definition.
struct DefinitionDetails
{
    bool valid = false;
    bool exported = false;
    bool fieldAccess = false;
    bool arrayConstructor = false;
    std::shared_ptr<MDLTypeBase> returnType;
    std::shared_ptr<AnnotationsController> annotations;
    std::shared_ptr<ElementParametersController> parameters;

    static DefinitionDetails read(Context* context, const std::string& dbName);
};

// One parameter of a definition as module descriptions show it.
struct ParameterDetails
{
    std::string name;
    std::shared_ptr<MDLTypeBase> type;
    std::shared_ptr<Data> defaultValue; // empty when it has none
    AnnotationList annotations;         // in block order
};

// Every parameter of a function or material definition (one of a type without a wrapper of
// ours left out), read in one transaction. Reading them one by one looks the definition up
// by its name each time, a name that grows with the parameters: quadratic for long lists.
// Types are converted through `types` (ConvertedTypes) when given.
std::vector<ParameterDetails> readParameterDetails(Context* context, const std::string& dbName,
                                                   ConvertedTypes* types = nullptr);

// The struct, enum and alias types a module declares, in the module's order.
std::vector<std::shared_ptr<MDLTypeBase>> readModuleTypes(Context* context, const std::string& moduleDBName);

} // namespace Zelk::IRay
