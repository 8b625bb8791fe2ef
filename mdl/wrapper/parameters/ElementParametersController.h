#pragma once
// The parameters of one database element by its name: table, values and annotations.

#include "mdl/wrapper/parameters/ElementParameter.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace Zelk::IRay {

class Context;
class Data;
class IRayContext;
class MDLTypeBase;

// Why a value was not set, for the caller to pass on: the runtime's set_argument code (0 when
// the runtime was not asked) and the reason in words.
struct ArgumentRefusal
{
    int code = 0;
    std::string reason;
};

// The parameters of one database element (function or material definition, function call or
// material instance) by its database name. The table is built once, at its first request (the
// calls an export evaluates only set and read values): texture parameters get a private copy
// of the texture their default names, and each parameter's annotations controller is made at
// its first request (a texture parameter's with the usage rule of ElementParameter). Counts, names,
// types and values are read from the database on every call, each in its own transaction;
// writes (instances only) leave the element as it was when they fail.
class ElementParametersController
{
public:
    ElementParametersController(Context* context, const std::string& dbName);
    ~ElementParametersController();
    ElementParametersController(const ElementParametersController&) = delete;
    ElementParametersController& operator=(const ElementParametersController&) = delete;

    const ParameterTable& getParameterTable() const;
    std::size_t getParameterCount() const;
    // Empty past the end of the table.
    std::shared_ptr<ElementParameter> getParameter(std::size_t index) const;
    std::shared_ptr<ElementParameter> getParameterByName(const std::string& name) const;
    // -1 when there is no parameter of the name.
    int getParameterIndex(const std::string& name) const;
    std::string getParameterName(std::size_t index) const;
    std::shared_ptr<MDLTypeBase> getParameterType(std::size_t index) const;
    // The index must be below the table size.
    std::string getParameterUsage(std::size_t index) const;
    std::list<std::shared_ptr<ElementParameter>> getParametersByUsage(const std::string& usage) const;

    // Current argument (a definition's: its default); empty when there is none or it does not
    // convert.
    std::shared_ptr<Data> getParameterValue(const std::string& name) const;
    std::shared_ptr<Data> getParameterValue(std::size_t index) const;
    // The definition's default; empty when there is no default expression.
    std::shared_ptr<Data> getDefaultValue(const std::string& name) const;
    bool isParameterEnabled(std::size_t index) const;

    // Instances only. A value that makes no expression sets the definition's default; a
    // parameter reference copies the current argument it names; a call value naming a function
    // definition becomes a new stored call of it. False when it is not set, with the reason in
    // refusal (nothing is logged).
    [[nodiscard]] bool setParameterValue(const std::string& name, const std::shared_ptr<Data>& value,
                                         ArgumentRefusal* refusal = nullptr);
    // Back to the definition's default, else the type's default value. A default that refers
    // to an earlier parameter takes that parameter's current argument; a default that is a
    // direct call becomes a new stored call of its definition.
    [[nodiscard]] bool resetParameterValue(const std::string& name);
    // The index must be below the table size.
    [[nodiscard]] bool resetParameterValue(std::size_t index);
    // False when a parameter could not be reset; the others are reset all the same.
    [[nodiscard]] bool resetParameterValues();

    // The parameter's texture goes (signalled as by ElementParameter::setTexture); before the table
    // is built, the parameter will get no copy of its default's texture.
    void dropTexture(const std::string& name);
    // Whether a parameter of the table holds a texture (false while the table is not built).
    bool holdsTextures() const;

private:
    struct Private;
    std::unique_ptr<Private> data;
};

// The reason in words for a result code of the runtime's set_argument.
const char* setArgumentResultText(int code);

} // namespace Zelk::IRay
