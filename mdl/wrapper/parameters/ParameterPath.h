#pragma once
// Arguments in the call graph below a material instance that a generated material exposes.

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace mi::neuraylib {
class ITransaction;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class Context;
class Data;
class DefinitionInstance;

// An argument somewhere in the call graph below a material instance that a generated
// material exposes as a parameter of its own.
struct ExposedArgument
{
    struct Annotation
    {
        struct Argument
        {
            std::string name;
            std::shared_ptr<Data> value;
        };
        // Signature in database form: "mdl::anno::ui_order(int)".
        std::string name;
        std::vector<Argument> arguments;
    };

    std::string name;
    std::shared_ptr<DefinitionInstance> instance;
    std::string parameterName;
    // Parameter names from the root to the argument, joined by ".".
    std::string path;
    std::vector<Annotation> annotations;
    bool enforceUniform = false;
};

// Walks the arguments depth first from the element of that database name (whose own path
// is prefix, "" for the root) and appends the parameter with its path once its call is
// reached; a call and parameter already in found are not added again. Material instances
// and function calls are searched, any other element counts as success without a result.
// False only for an element without arguments.
bool findParameterPath(Context* context, std::list<ExposedArgument>& found, mi::neuraylib::ITransaction* transaction,
                       const std::string& elementName, const ExposedArgument& parameter, const std::string& prefix);

// Sort order of exposed parameters: those without the ui-order annotation (uiOrderName)
// first, the others by their order value.
bool compareExposedParameters(const ExposedArgument& a, const ExposedArgument& b, const std::string& uiOrderName);

} // namespace Zelk::IRay
