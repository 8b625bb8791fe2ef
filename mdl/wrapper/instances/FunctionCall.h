#pragma once
// A call of a function definition in the runtime's database, and the arguments every new call takes.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Data;
class Definition;
class MaterialInstance;
class ElementParametersController;

// A call of a function definition in the runtime's database: the instance element behind a
// proxy, with the definition it calls. The element goes out of the database with the last
// holder.
class FunctionCall
{
public:
    ~FunctionCall();
    FunctionCall(const FunctionCall&) = delete;
    FunctionCall& operator=(const FunctionCall&) = delete;

    // Registered with the material-instance manager under a new "function_call" name.
    // Arguments in parameter order; none means the definition's defaults. A call whose
    // element could not be made is still returned, without parameters controller.
    static std::shared_ptr<FunctionCall> create(Context* context, const std::shared_ptr<Definition>& definition);
    static std::shared_ptr<FunctionCall> create(Context* context, const std::shared_ptr<Definition>& definition,
                                                const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments);
    // The element of that name: wrapped when it exists, else made from the definition.
    static std::shared_ptr<FunctionCall> createNamed(Context* context, const std::string& name,
                                                     const std::shared_ptr<Definition>& definition);
    static std::shared_ptr<FunctionCall> createNamed(Context* context, const std::string& name,
                                                     const std::shared_ptr<Definition>& definition,
                                                     const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments);

    const std::shared_ptr<Definition>& getDefinition() const;
    // The instance object behind the call, as the proxy holds it now.
    std::shared_ptr<MaterialInstance> getMaterialInstance() const;
    std::string getDBName() const;
    std::shared_ptr<ElementParametersController> getParametersController() const;

    struct Data;

private:
    explicit FunctionCall(std::unique_ptr<Data> data);

    std::unique_ptr<Data> data;
};

// Arguments for a new call of the definition (function call or material instance). The
// runtime makes no call that leaves a parameter without default open (a lookup's "texture",
// a member selector's "s"): such a parameter starts at its type's default until it is set;
// the others stay at the definition's defaults (empty arguments). Empty when every parameter
// has a default, or when the definition has no parameter table.
std::vector<std::shared_ptr<Zelk::IRay::Data>> argumentsWithoutGaps(Context* context, const Definition& definition);

} // namespace Zelk::IRay
