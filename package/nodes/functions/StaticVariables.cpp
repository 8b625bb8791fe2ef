/*
 * Holds the table of built-in variables whose names start with "$", with their type, the graph
 * contexts that may read them and a slot number. The single instance copies the rows into a list
 * and an index by name when it is first requested. Lookups return pointers into that list, or null
 * when nothing matches.
 */
#include "package/nodes/functions/StaticVariables.h"

#include "package/content/descriptions/DescType.h"

namespace Zelk::QLMData::Desc {

namespace {

struct Row
{
    const char* name;
    int type;
    int contexts;
    int slot;
};

using namespace Type;
constexpr int Any = StaticVariables::AnyFunctionGraph;
constexpr int FxMap = StaticVariables::FxMapGraph;
constexpr int FxMapOrPixel = StaticVariables::FxMapGraph | StaticVariables::PixelProcessor;

constexpr Row rows[] = {
    {"$time", FLOAT1, Any, 0},
    {"$size", FLOAT2, Any, 1},
    {"$sizelog2", FLOAT2, Any, 3},
    {"$normalformat", INTEGER1, Any, 5},
    {"$uvtile", INTEGER2, Any, 0},
    {"$tiling", INTEGER1, Any, 0},
    {"$pixelratio", INTEGER1, Any, 0},
    {"$physicalsize", FLOAT3, Any, 0},
    {"$depth", FLOAT1, FxMap, 12},
    {"$depthpow2", FLOAT1, FxMap, 11},
    {"$number", FLOAT1, FxMap, 10},
    {"$pos", FLOAT2, FxMapOrPixel, 8},
    {"$inheritedsizelog2", INTEGER2, StaticVariables::NeverOffered, 0},
};

} // namespace

// The local static is built on the first call, and the language makes that initialisation
// thread-safe.
const StaticVariables& StaticVariables::instance()
{
    static const StaticVariables table;
    return table;
}

StaticVariables::StaticVariables()
{
    for (const Row& row : rows)
        addVariable(row.name, row.type, row.contexts, row.slot);
}

void StaticVariables::addVariable(std::string name, int type, int contexts, int slot)
{
    // The index must be stored before the push, while size() is still the new entry's position,
    // and before the name is moved away. A repeated name would point to its latest entry, with
    // both kept in the list.
    m_indexByName[name] = m_variableList.size();
    m_variableList.push_back(Variable{std::move(name), type, contexts, slot});
}

const StaticVariables::Variable* StaticVariables::findByName(const std::string& name) const
{
    const auto found = m_indexByName.find(name);
    return found == m_indexByName.end() ? nullptr : &m_variableList[found->second];
}

// Slots are not unique: several rows have 0, and the first in table order wins, so slot 0 yields
// $time. Reordering the rows can change the answer.
const StaticVariables::Variable* StaticVariables::findBySlot(int slot) const
{
    for (const Variable& variable : m_variableList)
        if (variable.slot == slot)
            return &variable;
    return nullptr;
}

// One shared bit is enough for a match, so an FxMap mask also finds $pos. A mask of 0 gives an
// empty list; matches keep table order.
std::vector<const StaticVariables::Variable*> StaticVariables::readableIn(int placeMask) const
{
    std::vector<const Variable*> readable;
    for (const Variable& variable : m_variableList)
        if (variable.contexts & placeMask)
            readable.push_back(&variable);
    return readable;
}

} // namespace Zelk::QLMData::Desc
