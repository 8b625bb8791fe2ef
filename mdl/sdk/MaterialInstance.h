#pragma once

#include "mdl/sdk/SceneElement.h"

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Data;
class ParametersController;

// One function call or material instance of the runtime's database: wraps the element of
// a name, or makes it from a definition and stores it under that name. What it made goes
// out of the database with it.
class MaterialInstance
{
public:
    // Arguments match the parameters by position; none means the definition's defaults.
    MaterialInstance(Context* context, const std::string& name, const std::string& definitionDBName,
                     const std::vector<std::shared_ptr<Data>>& arguments = {});
    MaterialInstance(const MaterialInstance&) = delete;
    MaterialInstance& operator=(const MaterialInstance&) = delete;

    const std::string& getDBName() const { return element.name; }
    const std::string& getDefinitionDBName() const { return definitionDBName; }
    bool ownsElement() const { return element.isStored(); }
    // Empty when the element neither existed nor could be made.
    const std::shared_ptr<ParametersController>& getParametersController() const { return parameters; }

    // The runtime's set_argument result is logged and written to error (0 when set; -2 also for
    // an unknown name). A value that gives no expression sets the definition's default.
    bool setParameterValue(const std::string& parameter, const std::shared_ptr<Data>& value, int* error = nullptr);
    // Back to the definition's default, or the type's default when there is none.
    bool resetParameterValue(const std::string& parameter);
    bool getParameterValue(const std::string& parameter, std::shared_ptr<Data>& out) const;

private:
    bool create(const std::vector<std::shared_ptr<Data>>& arguments);
    void readParameters();
    // An empty expression resets the argument to its default.
    bool setArgument(const std::string& parameter, const std::shared_ptr<Data>& value, int* error);

    Context* context;
    std::string definitionDBName;
    SceneElement<mi::neuraylib::IScene_element> element;
    std::shared_ptr<ParametersController> parameters;
};

} // namespace Zelk::IRay
