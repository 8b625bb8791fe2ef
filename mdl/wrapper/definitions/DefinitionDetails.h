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

// What every reader of a function or material definition's outline takes: whether the
// database holds it, its export, the two intrinsic semantics descriptions tell apart and its
// return type.
struct DefinitionTraits
{
    bool valid = false;
    bool exported = false;
    bool fieldAccess = false;
    bool arrayConstructor = false;
    std::shared_ptr<MDLTypeBase> returnType;
};

// A definition's traits, read in one transaction of the current scope, with controllers of
// its annotations and parameters. Invalid when the database holds no such definition.
struct DefinitionDetails : DefinitionTraits
{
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

// What a module description shows of one definition: its traits, its own annotations in block
// order and every parameter (one of a type without a wrapper of ours left out).
struct DefinitionDescription : DefinitionTraits
{
    AnnotationList annotations;
    std::vector<ParameterDetails> parameters;
};

// Read in `transaction`, without controllers: a module's description reads all of its
// definitions in one transaction of the current scope (a transaction each cost a tenth of
// the description of a struct of 100,000 fields). Reading parameters one by one would look the
// definition up by its name each time, a name that grows with the parameters: quadratic for
// long lists. Types are converted through `types` (ConvertedTypes) when given.
DefinitionDescription readDefinitionDescription(Context* context, mi::neuraylib::ITransaction* transaction,
                                                const std::string& dbName, ConvertedTypes* types = nullptr);

// The struct, enum and alias types a module declares, in the module's order.
std::vector<std::shared_ptr<MDLTypeBase>> readModuleTypes(Context* context, const std::string& moduleDBName);

} // namespace Zelk::IRay
