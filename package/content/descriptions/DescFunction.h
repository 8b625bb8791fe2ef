#pragma once
// The kinds of built-in function nodes and the records of their descriptions.

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// The kinds of built-in function nodes, named after their identifiers ("get_bool" is
// FUNCTION_GET_BOOL).
enum FunctionsEnum : int {
    FUNCTION_SEQUENCE = 0,
    FUNCTION_IFELSE = 1,
    FUNCTION_IF = 2,
    FUNCTION_WHILE = 3,
    FUNCTION_SET = 4,
    FUNCTION_GET_BOOL = 5,
    FUNCTION_GET_INTEGER1 = 6,
    FUNCTION_GET_INTEGER2 = 7,
    FUNCTION_GET_INTEGER3 = 8,
    FUNCTION_GET_INTEGER4 = 9,
    FUNCTION_GET_FLOAT1 = 10,
    FUNCTION_GET_FLOAT2 = 11,
    FUNCTION_GET_FLOAT3 = 12,
    FUNCTION_GET_FLOAT4 = 13,
    FUNCTION_GET_STRING = 14,
    FUNCTION_CONST_STRING = 15,
    FUNCTION_CONST_BOOL = 16,
    FUNCTION_CONST_INT1 = 17,
    FUNCTION_CONST_INT2 = 18,
    FUNCTION_CONST_INT3 = 19,
    FUNCTION_CONST_INT4 = 20,
    FUNCTION_CONST_FLOAT1 = 21,
    FUNCTION_CONST_FLOAT2 = 22,
    FUNCTION_CONST_FLOAT3 = 23,
    FUNCTION_CONST_FLOAT4 = 24,
    FUNCTION_INSTANCE = 25,
    FUNCTION_VECTOR2 = 26,
    FUNCTION_VECTOR3 = 27,
    FUNCTION_VECTOR4 = 28,
    FUNCTION_SWIZZLE1 = 29,
    FUNCTION_SWIZZLE2 = 30,
    FUNCTION_SWIZZLE3 = 31,
    FUNCTION_SWIZZLE4 = 32,
    FUNCTION_IVECTOR2 = 33,
    FUNCTION_IVECTOR3 = 34,
    FUNCTION_IVECTOR4 = 35,
    FUNCTION_ISWIZZLE1 = 36,
    FUNCTION_ISWIZZLE2 = 37,
    FUNCTION_ISWIZZLE3 = 38,
    FUNCTION_ISWIZZLE4 = 39,
    FUNCTION_TOINT1 = 40,
    FUNCTION_TOINT2 = 41,
    FUNCTION_TOINT3 = 42,
    FUNCTION_TOINT4 = 43,
    FUNCTION_TOFLOAT = 44,
    FUNCTION_TOFLOAT2 = 45,
    FUNCTION_TOFLOAT3 = 46,
    FUNCTION_TOFLOAT4 = 47,
    FUNCTION_ADD = 48,
    FUNCTION_SUB = 49,
    FUNCTION_MUL = 50,
    FUNCTION_MULSCALAR = 51,
    FUNCTION_DIV = 52,
    FUNCTION_NEG = 53,
    FUNCTION_MOD = 54,
    FUNCTION_DOT = 55,
    FUNCTION_CROSS = 56,
    FUNCTION_AND = 57,
    FUNCTION_OR = 58,
    FUNCTION_NOT = 59,
    FUNCTION_EQ = 60,
    FUNCTION_NOTEQ = 61,
    FUNCTION_GT = 62,
    FUNCTION_GTEQ = 63,
    FUNCTION_LR = 64,
    FUNCTION_LREQ = 65,
    FUNCTION_ABS = 66,
    FUNCTION_FLOOR = 67,
    FUNCTION_CEIL = 68,
    FUNCTION_COS = 69,
    FUNCTION_SIN = 70,
    FUNCTION_SQRT = 71,
    FUNCTION_LOG = 72,
    FUNCTION_EXP = 73,
    FUNCTION_POW2 = 74,
    FUNCTION_TAN = 75,
    FUNCTION_ATAN2 = 76,
    FUNCTION_CARTESIAN = 77,
    FUNCTION_LERP = 78,
    FUNCTION_MIN = 79,
    FUNCTION_MAX = 80,
    FUNCTION_RAND = 81,
    FUNCTION_SAMPLELUM = 82,
    FUNCTION_SAMPLECOL = 83,
    FUNCTION_LOG2 = 84,
    FUNCTION_POW = 85,
    FUNCTION_PASSTHROUGH = 86,
};

// One input of a function node.
struct InputInfo
{
    std::string identifier;
    unsigned int type = 0; // Desc::Type bits; TEMPLATE1 stands for the node's template type
    int flags = 0;
    std::string label;
    std::string description;
    std::string unfed; // what the input reads when nothing is linked into it; empty: it must be linked
};

// The inputs of a function node in connector order; built by appending with with().
struct InputInfos : std::vector<InputInfo>
{
    // A copy of this list followed by one new entry.
    InputInfos with(std::string identifier, unsigned int type, std::string label = {},
                    std::string description = {}) const;
    InputInfos with(std::string identifier, unsigned int type, int flags, std::string label = {},
                    std::string description = {}) const;
    InputInfos with(std::string identifier, unsigned int type, std::string label, int flags) const;
    // The first entry with exactly this identifier; null when none.
    const InputInfo* find(const std::string& identifier) const;
};

// The description of a function node kind.
struct Function
{
    std::string identifier;
    int typeId = 0;        // the kind, a FunctionsEnum value
    unsigned int type = 0; // the output type that a new function node copies (TEMPLATE1 or a mask allowed)
    std::string label;     // may hold '/'-separated parts
    std::string helpText;  // the kind's description (simple HTML)
    unsigned int flags = 0; // carried, not read
    InputInfos inputs;
    unsigned int valueType = 0;     // the type of the value a node stores itself; 0 for none
    std::vector<int> templateTypes; // element 0: the types TEMPLATE1 may take on this kind
    std::string category;           // empty for "instance", "passthrough" and run-time descriptions
    std::map<std::string, QString> options; // "valueInterpretation"; a missing key reads empty

    QString option(const std::string& key) const;
    // Appends mask to templateTypes unless it is 0.
    void addTemplateType(int mask);
};

} // namespace Zelk::QLMData::Desc
