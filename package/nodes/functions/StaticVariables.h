#pragma once
// The built-in "$" variables that function graphs can read.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// The built-in "$" variables that function graphs can read.
class StaticVariables
{
public:
    struct Variable
    {
        std::string name;
        int type = 0;     // one Desc::Type bit
        int contexts = 0; // Contexts bits of the places where it may be read
        int slot = 0;     // how compiled function code refers to it
    };

    // Bits of a place's mask and of Variable::contexts.
    enum Contexts : int {
        AnyFunctionGraph = 1,
        FxMapGraph = 2,
        PixelProcessor = 4,
        NeverOffered = 8,
    };

    // The process-wide table, built on first use.
    static const StaticVariables& instance();

    const std::vector<Variable>& variables() const { return m_variableList; }
    // Exact, case-sensitive; null when name is not a static variable.
    const Variable* findByName(const std::string& name) const;
    // The first variable in table order with this slot; null when none has it.
    const Variable* findBySlot(int slot) const;
    // The variables readable at a place whose mask is placeMask, in table order.
    std::vector<const Variable*> readableIn(int placeMask) const;

private:
    StaticVariables();
    void addVariable(std::string name, int type, int contexts, int slot);

    std::vector<Variable> m_variableList;
    std::map<std::string, std::size_t> m_indexByName;
};

} // namespace Zelk::QLMData::Desc
