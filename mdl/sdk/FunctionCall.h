#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Data;
class Definition;
class MaterialInstance;
class ParametersController;

// A call of a function definition stored in the database under a name of its own; the call
// goes out of the database with the last holder.
class FunctionCall
{
public:
    FunctionCall(std::shared_ptr<Definition> definition, std::shared_ptr<MaterialInstance> instance);

    // Arguments in parameter order; none means the definition's defaults. Empty when the
    // runtime refuses the call (logged by the instance).
    static std::shared_ptr<FunctionCall> create(Context*& context, const std::shared_ptr<Definition>& definition,
                                                const std::vector<std::shared_ptr<Data>>& arguments = {});

    const std::shared_ptr<Definition>& getDefinition() const { return definition; }
    // The instance object behind the call.
    const std::shared_ptr<MaterialInstance>& getMaterialInstance() const { return instance; }
    const std::string& getDBName() const;
    std::shared_ptr<ParametersController> getParametersController() const;

private:
    std::shared_ptr<Definition> definition;
    std::shared_ptr<MaterialInstance> instance;
};

} // namespace Zelk::IRay
