#pragma once
// What module descriptions read of one definition, gathered in one transaction.

#include "mdl/wrapper/annotations/AnnotationBlocks.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"

#include <mi/MdlRuntime.h>

#include <cstddef>
#include <functional>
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

// A description read in two steps: the definition's traits and own annotations when made, then
// its parameters one at a time, none held after `take` (a struct's constructor has one per
// field). In `transaction`, which outlives it; types converted as readDefinitionDescription does.
class DefinitionReading
{
public:
    DefinitionReading(Context* context, mi::neuraylib::ITransaction* transaction, const std::string& dbName,
                      ConvertedTypes* types = nullptr);
    // The traits and own annotations, no parameters; invalid when the database holds no such definition.
    DefinitionDescription& description() { return head; }
    bool definitionRead() const { return definition.is_valid_interface(); }
    std::size_t parameterCount() const { return definition ? definition->get_parameter_count() : 0; }
    // Each parameter in order (one of a type without a wrapper of ours left out).
    void readParameters(const std::function<void(ParameterDetails&&)>& take) const;

private:
    Context* context;
    mi::base::Handle<const mi::neuraylib::IDefinition_base> definition;
    MDLTypeFactory typeFactory;
    DefinitionDescription head;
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
