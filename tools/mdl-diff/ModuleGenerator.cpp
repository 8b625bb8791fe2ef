/*
 * Writes the text of a random MDL module, choosing each piece by draws from the caller's Random.
 * Generator::module emits the header and imports and then a few declarations, each built by
 * recursive string-returning methods for types, expressions and statements. Types are plain
 * integers, and what has been declared so far is kept in member lists that later declarations draw
 * from, so order matters: an item is recorded only once its own text is built. Variable scopes are
 * passed along as vectors, and nested blocks work on copies. Depth counters bound the recursion of
 * expressions and statements.
 */
#include "ModuleGenerator.h"

#include <vector>

namespace MdlDiff {

namespace {

// The value types expressions are built for; structs and enums of the module come after.
enum Type { Bool, Int, Float, Double, Float3, Color, String, BuiltinCount };

// Indexed by Type, so the order must match the enumeration.
const char* const builtinNames[] = {"bool", "int", "float", "double", "float3", "color", "string"};

// Serves parameters, locals, loop counters, struct fields and constants alike. type is a number
// that typeName can turn into text.
struct Variable {
    std::string name;
    int type;
    bool isUniform;
};

// The signature of a generated function: its result and its parameter types in order, as type
// numbers. call needs nothing more to write a matching argument list.
struct Function {
    std::string name;
    int result;
    std::vector<int> parameters;
};

struct Struct {
    std::string name;
    std::vector<Variable> fields;
};

// values is never empty for an enum recorded by declaration, which literal relies on when it picks
// one at random.
struct Enum {
    std::string name;
    std::vector<std::string> values;
};

// Builds one module. The member lists only grow, so a Generator is meant for a single call of
// module().
class Generator {
public:
    explicit Generator(Random& random) : m_random(random) {}

    std::string module()
    {
        // Gives "mdl 1.0" to "mdl 1.7". The number reaches only the header line; the declarations
        // below do not depend on it.
        m_minor = static_cast<int>(m_random.below(8));
        std::string out = "mdl 1." + std::to_string(m_minor) + ";\n\n";
        out += "import ::math::*;\nimport ::anno::*;\n";
        out += m_random.chance(90) ? "import ::df::*;\n"
                                   : m_random.pick({"using ::df import diffuse_reflection_bsdf;\n", "import ::df::diffuse_reflection_bsdf;\n"});
        // One of the rarer choices is no state import at all, while expressions still use state::
        // names, so a generated module is not certain to resolve.
        out += m_random.chance(90) ? "import ::state::*;\n" : m_random.pick({"import ::state::normal;\n", "using ::state import *;\n", ""});
        if (m_random.chance(15))
            out += m_random.pick({"import ::limits::*;\n", "import ::tex::*;\n", "import ::base::*;\n", "export using ::math import sin;\n",
                                  "using m = ::math;\n", "import ::std::*;\n"});
        if (m_random.chance(10))
            out += "\nmodule [[ anno::description(\"generated\") ]];\n";
        out += '\n';
        // Two to eight declarations. The loop is strictly sequential, since each declaration may
        // refer to the ones before it.
        const std::size_t count = 2 + m_random.below(7);
        for (std::size_t i = 0; i < count; ++i)
            out += declaration();
        return out;
    }

private:
    std::string exportKeyword() { return m_random.chance(60) ? "export " : ""; }

    // Type numbers run through three ranges: the built-ins, then the structs, then the enums. With
    // two structs and one enum, 7 and 8 are the structs and 9 is the enum. structOf and enumOf
    // split the range in the same way and must change together with this.
    std::string typeName(int type) const
    {
        if (type < BuiltinCount)
            return builtinNames[type];
        if (type < BuiltinCount + static_cast<int>(m_structs.size()))
            return m_structs[static_cast<std::size_t>(type - BuiltinCount)].name;
        return m_enums[static_cast<std::size_t>(type - BuiltinCount - static_cast<int>(m_structs.size()))].name;
    }

    int anyType()
    {
        const std::size_t user = m_structs.size() + m_enums.size();
        // Once a struct or enum exists, about a quarter of the draws pick one, evenly among them
        // all.
        if (user > 0 && m_random.chance(25))
            return BuiltinCount + static_cast<int>(m_random.below(user));
        // String is the last built-in, so the bound String leaves it out and String + 1 lets it
        // in. That happens in about one draw in five, and then with a chance of one in seven,
        // which keeps strings rare. Another built-in placed after String would never be chosen
        // here.
        return static_cast<int>(m_random.below(String + (m_random.chance(20) ? 1 : 0)));
    }

    // Null for built-ins and enums, so callers can use it as a test. The pointer goes into
    // m_structs and is valid only until the next struct is recorded.
    const Struct* structOf(int type) const
    {
        const int index = type - BuiltinCount;
        return index >= 0 && index < static_cast<int>(m_structs.size()) ? &m_structs[static_cast<std::size_t>(index)] : nullptr;
    }
    const Enum* enumOf(int type) const
    {
        const int index = type - BuiltinCount - static_cast<int>(m_structs.size());
        return index >= 0 && index < static_cast<int>(m_enums.size()) ? &m_enums[static_cast<std::size_t>(index)] : nullptr;
    }

    // One counter serves all prefixes, so no two names share a number: a struct S0 may be followed
    // by its field x1 and a function f2. Names are therefore unique across the whole module, and
    // no scope can shadow another.
    std::string fresh(const char* prefix) { return prefix + std::to_string(m_names++); }

    // Returns an empty text or a block with a leading space, so callers can append it directly
    // after a name or a closing parenthesis.
    std::string annotations()
    {
        if (!m_random.chance(30))
            return "";
        std::vector<std::string> items;
        const std::size_t count = 1 + m_random.below(2);
        for (std::size_t i = 0; i < count; ++i) {
            std::string item = m_random.pick({"anno::description(\"d\")", "anno::display_name(\"n\")", "anno::hard_range(0.0, 1.0)",
                                              "anno::soft_range(0, 10)", "anno::unused()", "anno::hidden()", "anno::in_group(\"g\")",
                                              "anno::author(\"a\")", "anno::deprecated()", "anno::usage(\"u\")", "anno::noinline()",
                                              "anno::key_words(string[](\"k\"))", "anno::version(1, 0, 0, \"\")"});
            // Now and then the standard annotation is replaced by one the module has declared
            // itself. Those all take a single string, so the argument ("x") fits each of them.
            if (!m_annotations.empty() && m_random.chance(30))
                item = m_annotations[m_random.below(m_annotations.size())] + "(\"x\")";
            items.push_back(item);
        }
        std::string out = " [[ ";
        for (std::size_t i = 0; i < items.size(); ++i)
            out += (i ? ", " : "") + items[i];
        return out + " ]]";
    }

    // A constant text of the given type that refers to no variable, which makes it the fallback
    // when nothing is in scope.
    std::string literal(int type)
    {
        switch (type) {
        case Bool:
            return m_random.chance(50) ? "true" : "false";
        case Int:
            return m_random.pick({"0", "1", "2", "7", "0x1F", "017", "1000", "-3"});
        case Float:
            return m_random.pick({"0.0", "1.0", "0.5", "2.5f", "1e-3", ".25", "1.0F", "3.f", "1.5e2f"});
        case Double:
            return m_random.pick({"1.0d", "0.5D", "2.0", "1e2d"});
        case Float3:
            return m_random.pick({"float3(0.0)", "float3(1.0, 0.0, 0.5)", "float3(0.5f)"});
        case Color:
            return m_random.pick({"color(0.5)", "color(1.0, 0.5, 0.25)", "color()"});
        case String:
            return m_random.pick({"\"a\"", "\"\"", "\"x\\ty\"", "\"\\u00e9\""});
        default:
            break;
        }
        if (const Struct* s = structOf(type))
            return s->name + "()";
        const Enum* e = enumOf(type);
        return e->values[m_random.below(e->values.size())];
    }

    // Matches type numbers exactly, with no thought of implicit conversions. It always returns
    // something, because it falls back to a literal when no variable fits.
    std::string variableOf(int type, const std::vector<Variable>& scope)
    {
        std::vector<const Variable*> fits;
        for (const Variable& v : scope)
            if (v.type == type)
                fits.push_back(&v);
        return fits.empty() ? literal(type) : fits[m_random.below(fits.size())]->name;
    }

    // Arguments start one level deeper than the call itself, so nested calls run into the depth
    // limit too.
    std::string call(const Function& f, const std::vector<Variable>& scope, int depth)
    {
        std::string out = f.name + "(";
        for (std::size_t i = 0; i < f.parameters.size(); ++i)
            out += (i ? ", " : "") + expression(f.parameters[i], scope, depth + 1);
        return out + ")";
    }

    // Returns text for an expression of the requested type. Compound results are wrapped in
    // parentheses, so callers can join them with any operator without minding precedence.
    std::string expression(int type, const std::vector<Variable>& scope, int depth = 0)
    {
        // Ends the recursion: from depth 4 on, the result is always a variable or a literal.
        // Starting at 0 allows at most four nested levels, starting at 2 at most two. The 30
        // percent chance makes most trees end earlier.
        if (depth > 3 || m_random.chance(30))
            return m_random.chance(55) ? variableOf(type, scope) : literal(type);
        // Only functions already recorded can be called, so the generated calls always point
        // backwards.
        std::vector<const Function*> callable;
        for (const Function& f : m_functions)
            if (f.result == type)
                callable.push_back(&f);
        if (!callable.empty() && m_random.chance(20))
            return call(*callable[m_random.below(callable.size())], scope, depth);
        if (m_random.chance(8))
            return "(" + expression(Bool, scope, depth + 1) + " ? " + expression(type, scope, depth + 1) + " : " + expression(type, scope, depth + 1) + ")";
        // Each use builds an operand one level deeper. Leaving out the + 1 would remove the bound
        // on the recursion.
        const auto sub = [&](int t) { return expression(t, scope, depth + 1); };
        switch (type) {
        case Bool:
            switch (m_random.below(4)) {
            case 0:
                return "(" + sub(Float) + m_random.pick({" < ", " > ", " <= ", " == "}) + sub(Float) + ")";
            case 1:
                return "(" + sub(Int) + m_random.pick({" != ", " >= ", " == "}) + sub(Int) + ")";
            case 2:
                return "!" + sub(Bool);
            default:
                return "(" + sub(Bool) + m_random.pick({" && ", " || ", " == "}) + sub(Bool) + ")";
            }
        case Int:
            if (m_random.chance(15))
                return "int(" + sub(Float) + ")";
            return "(" + sub(Int) + m_random.pick({" + ", " - ", " * ", " / ", " % ", " & ", " | ", " ^ ", " << ", " >> "}) + sub(Int) + ")";
        case Float:
            switch (m_random.below(6)) {
            case 0:
                return std::string(m_random.pick({"math::sin(", "math::abs(", "math::sqrt(", "math::floor(", "math::saturate("})) + sub(Float) + ")";
            case 1:
                return std::string(m_random.pick({"math::max(", "math::min(", "math::pow("})) + sub(Float) + ", " + sub(Float) + ")";
            case 2:
                // All entries of the list are built before pick chooses one, so the subexpressions
                // of the rejected entries are generated as well and use up random draws. Adding or
                // removing an entry therefore changes everything that follows for a given seed.
                return m_random.pick({"state::animation_time()", "state::texture_coordinate(0).x", "math::luminance(" + sub(Color) + ")",
                                      "math::length(" + sub(Float3) + ")", sub(Float3) + ".y", "float(" + sub(Int) + ")"});
            case 3:
                // Looks for a float field to select from a struct value. Each candidate is taken
                // half the time and the first one taken wins, so earlier fields are favoured; if
                // none is taken, the negation below is used.
                for (const Struct& s : m_structs)
                    for (const Variable& field : s.fields)
                        if (field.type == Float && m_random.chance(50))
                            return sub(BuiltinCount + static_cast<int>(&s - m_structs.data())) + "." + field.name;
                return "-(" + sub(Float) + ")";
            default:
                return "(" + sub(Float) + m_random.pick({" + ", " - ", " * ", " / "}) + sub(Float) + ")";
            }
        case Double:
            // The right operand may be a float, so that mixed arithmetic appears as well; the
            // Float3 and Color cases do the same.
            return "(" + sub(Double) + m_random.pick({" * ", " + "}) + sub(m_random.chance(50) ? Float : Double) + ")";
        case Float3:
            switch (m_random.below(4)) {
            case 0:
                return "float3(" + sub(Float) + ", " + sub(Float) + ", " + sub(Float) + ")";
            case 1:
                return m_random.pick({"state::normal()", "state::position()", "math::normalize(" + sub(Float3) + ")",
                                      "math::cross(" + sub(Float3) + ", " + sub(Float3) + ")"});
            default:
                return "(" + sub(Float3) + m_random.pick({" + ", " * ", " - "}) + sub(m_random.chance(50) ? Float : Float3) + ")";
            }
        case Color:
            switch (m_random.below(3)) {
            case 0:
                return "color(" + sub(Float) + ")";
            case 1:
                return "color(" + sub(Float3) + ")";
            default:
                return "(" + sub(Color) + m_random.pick({" * ", " + "}) + sub(m_random.chance(50) ? Float : Color) + ")";
            }
        default:
            break;
        }
        if (const Struct* s = structOf(type)) {
            std::string out = s->name + "(";
            // Every field gets an argument in declaration order, and each decides on its own
            // whether to be named, so "S0(x1: 1.0, 2)" is possible.
            for (std::size_t i = 0; i < s->fields.size(); ++i)
                out += (i ? ", " : "") + (m_random.chance(30) ? s->fields[i].name + ": " : std::string()) + sub(s->fields[i].type);
            return out + ")";
        }
        // Reached for strings and enums, which have no operators here.
        return variableOf(type, scope);
    }

    // About one in ten is varying and two in ten uniform. The trailing space belongs to the text:
    // it separates the qualifier from the type, and parameters compares against "uniform " with
    // it.
    std::string qualifier()
    {
        const std::size_t roll = m_random.below(10);
        return roll == 0 ? "varying " : roll < 3 ? "uniform " : "";
    }

    // Appends the variables it declares to the caller's scope, so code that follows in the same
    // block can use them. Nested blocks are given a copy, which keeps their variables from leaking
    // out. result is the type for early returns.
    std::string statements(std::vector<Variable>& scope, int result, int depth)
    {
        std::string out;
        // Four spaces per level, starting with one level for a function body at depth 0.
        const std::string indent(static_cast<std::size_t>(4 * (depth + 1)), ' ');
        const std::size_t count = 1 + m_random.below(4);
        for (std::size_t i = 0; i < count; ++i) {
            // Past depth 1 only the first three choices remain, which are declarations and
            // assignments, so blocks nest at most two deep below the function body.
            switch (m_random.below(depth > 1 ? 3 : 8)) {
            case 0:
            case 1: {
                const int type = anyType();
                Variable v{fresh("v"), type, m_random.chance(5)};
                // Even when the text says auto, the scope records the real type, so later uses
                // still match.
                const std::string typeText = m_random.chance(3) ? "auto" : typeName(type);
                out += indent + (v.isUniform ? "uniform " : "") + typeText + " " + v.name + " = " + expression(type, scope) + ";\n";
                // Recorded after the initialiser has been written, so a variable never appears in
                // its own initialiser.
                scope.push_back(v);
                break;
            }
            case 2: {
                // With nothing to assign to, no statement is written, so a block can have fewer
                // than count statements, or none.
                if (scope.empty())
                    break;
                const Variable& v = scope[m_random.below(scope.size())];
                // Compound assignment is limited to types with arithmetic; bools, strings, structs
                // and enums get a plain "=".
                const bool arithmetic = v.type == Int || v.type == Float || v.type == Double || v.type == Float3 || v.type == Color;
                out += indent + v.name + (arithmetic && m_random.chance(40) ? m_random.pick({" += ", " *= ", " -= "}) : " = ") +
                       expression(v.type, scope) + ";\n";
                break;
            }
            case 3: {
                out += indent + "if (" + expression(Bool, scope) + ") {\n";
                std::vector<Variable> inner = scope;
                out += statements(inner, result, depth + 1) + indent + "}";
                if (m_random.chance(40)) {
                    std::vector<Variable> other = scope;
                    out += " else {\n" + statements(other, result, depth + 1) + indent + "}";
                }
                out += "\n";
                break;
            }
            case 4: {
                const std::string counter = fresh("i");
                std::vector<Variable> inner = scope;
                // The counter is visible only in the body. It is an ordinary variable there, so
                // generated assignments may change it.
                inner.push_back({counter, Int, false});
                const std::string step = m_random.pick({"++" + counter, counter + "++", counter + " += 1"});
                out += indent + "for (int " + counter + " = 0; " + counter + " < " + literal(Int) + "; " + step + ") {\n";
                out += statements(inner, result, depth + 1);
                if (m_random.chance(30))
                    out += indent + "    " + m_random.pick({"break;", "continue;"}) + "\n";
                out += indent + "}\n";
                break;
            }
            case 5: {
                std::vector<Variable> inner = scope;
                // The while body always ends in a break, so it runs at most once. Both conditions
                // are built from the outer scope, because variables declared in the body are not
                // visible there.
                if (m_random.chance(50))
                    out += indent + "while (" + expression(Bool, scope) + ") {\n" + statements(inner, result, depth + 1) + indent +
                           "    break;\n" + indent + "}\n";
                else
                    out += indent + "do {\n" + statements(inner, result, depth + 1) + indent + "} while (" +
                           expression(Bool, scope) + ");\n";
                break;
            }
            case 6: {
                const Enum* e = m_enums.empty() || m_random.chance(50) ? nullptr : &m_enums[m_random.below(m_enums.size())];
                // The pointer difference gives the enum's position, which is turned into its type
                // number after the built-ins and structs. Without an enum the switch is over an
                // int.
                const int type = e ? BuiltinCount + static_cast<int>(m_structs.size() + static_cast<std::size_t>(e - m_enums.data())) : Int;
                out += indent + "switch (" + expression(type, scope) + ") {\n";
                const std::size_t cases = 1 + m_random.below(3);
                for (std::size_t c = 0; c < cases; ++c) {
                    std::vector<Variable> inner = scope;
                    // The modulo keeps the index in range when there are more cases than values:
                    // with two values, case 2 takes index 0. Int labels are simply the case
                    // number.
                    out += indent + "case " + (e ? e->values[c % e->values.size()] : std::to_string(c)) + ":\n" +
                           statements(inner, result, depth + 1) + indent + "    break;\n";
                }
                if (m_random.chance(50))
                    out += indent + "default:\n" + indent + "    break;\n";
                out += indent + "}\n";
                break;
            }
            default:
                out += indent + "if (" + expression(Bool, scope) + ")\n" + indent + "    return " + expression(result, scope) + ";\n";
                break;
            }
        }
        return out;
    }

    // Writes the list without its parentheses and fills two outputs: scope for the body's use of
    // the parameters, and types for the signature.
    std::string parameters(std::vector<Variable>& scope, std::vector<int>& types, bool material)
    {
        std::string out;
        const std::size_t count = m_random.below(4);
        bool defaults = false;
        for (std::size_t i = 0; i < count; ++i) {
            const int type = anyType();
            Variable v{fresh("p"), type, false};
            std::string q = qualifier();
            // A string without a qualifier is recorded as uniform; q itself, and so the text,
            // stays as drawn.
            v.isUniform = q == "uniform " || (q.empty() && type == String);
            // Stays true once set, so after the first parameter with a default all later ones have
            // one too and positional calls remain possible. For a material every parameter gets a
            // default.
            defaults = defaults || material || m_random.chance(40);
            // Defaults are built with an empty scope, so they never name another parameter, and
            // from depth 2 to keep them short.
            out += (i ? ", " : "") + q + typeName(type) + " " + v.name + (defaults ? " = " + expression(type, {}, 2) : "") + annotations();
            scope.push_back(v);
            types.push_back(type);
        }
        return out;
    }

    // Parameters come first, since they fill the scope that the body starts from.
    std::string function()
    {
        const int result = anyType();
        Function f{fresh("f"), result, {}};
        std::vector<Variable> scope;
        std::string out = exportKeyword() + qualifier() + typeName(result) + " " + f.name + "(";
        out += parameters(scope, f.parameters, false) + ")" + annotations();
        // A few functions are written as a single expression instead of a block.
        if (m_random.chance(3)) {
            out += " = " + expression(result, scope) + ";\n\n";
        } else {
            out += "\n{\n" + statements(scope, result, 0);
            // Built after the statements, so it can use the variables they declared at the top
            // level of the body. It makes sure that the body ends in a return, whatever the random
            // statements do.
            out += "    return " + expression(result, scope) + ";\n}\n\n";
        }
        // Recording the function only now keeps it from calling itself.
        m_functions.push_back(f);
        return out;
    }

    // Materials are not recorded anywhere, so no later declaration refers to them; the collected
    // types are dropped.
    std::string material()
    {
        std::vector<Variable> scope;
        std::vector<int> types;
        std::string out = exportKeyword() + "material " + fresh("m") + "(" + parameters(scope, types, true) + ")" + annotations() + "\n";
        // Generated once, before the choice, and shared by the alternatives that take a tint. Its
        // draws are made even if the chosen one has none.
        const std::string tint = expression(Color, scope);
        const std::string bsdf = m_random.pick({"df::diffuse_reflection_bsdf(tint: " + tint + ")",
                                                "df::simple_glossy_bsdf(roughness_u: " + expression(Float, scope) + ", tint: " + tint + ")",
                                                "bsdf()", "df::weighted_layer(weight: 0.5, layer: df::diffuse_reflection_bsdf(), base: bsdf())",
                                                "df::sheen_bsdf(roughness: 0.5, tint: color(1.0), multiscatter_tint: color(0.0))"});
        if (m_random.chance(60)) {
            out += " = let {\n    bsdf b = " + bsdf + ";\n";
            if (m_random.chance(50))
                out += "    float w = " + expression(Float, scope) + ";\n";
            out += "} in material(surface: material_surface(scattering: b));\n\n";
        } else {
            out += " = material(surface: material_surface(scattering: " + bsdf + ")" +
                   (m_random.chance(30) ? ", ior: color(1.5)" : "") + (m_random.chance(20) ? ", thin_walled: true" : "") + ");\n\n";
        }
        return out;
    }

    std::string declaration()
    {
        // Out of twelve: one each for struct, enum, constant, typedef and annotation, two for
        // materials and five for functions.
        switch (m_random.below(12)) {
        case 0: {
            Struct s{fresh("S"), {}};
            std::string out = exportKeyword() + "struct " + s.name + annotations() + " {\n";
            const std::size_t count = 1 + m_random.below(3);
            for (std::size_t i = 0; i < count; ++i) {
                Variable field{fresh("x"), anyType(), false};
                // Field defaults are literals and not expressions, so they refer to no variable or
                // function.
                out += "    " + typeName(field.type) + " " + field.name + (m_random.chance(80) ? " = " + literal(field.type) : "") + annotations() + ";\n";
                s.fields.push_back(field);
            }
            // Recorded only once complete, so a struct cannot contain itself as a field.
            m_structs.push_back(s);
            return out + "};\n\n";
        }
        case 1: {
            Enum e{fresh("E"), {}};
            std::string out = exportKeyword() + "enum " + e.name + annotations() + " {\n";
            const std::size_t count = 1 + m_random.below(3);
            for (std::size_t i = 0; i < count; ++i) {
                e.values.push_back(fresh("e"));
                // An explicit value is twice the position, so the third entry can be given 4.
                out += std::string(i ? ",\n" : "") + "    " + e.values.back() + (m_random.chance(30) ? " = " + std::to_string(i * 2) : "") + annotations();
            }
            m_enums.push_back(e);
            return out + "\n};\n\n";
        }
        case 2: {
            const int type = anyType();
            const std::string name = fresh("C");
            // Constants see only earlier constants as variables, and start at depth 2 to stay
            // small. No other declaration uses m_constants as its scope.
            const std::string value = expression(type, m_constants, 2);
            m_constants.push_back({name, type, true});
            return exportKeyword() + "const " + typeName(type) + " " + name + " = " + value + annotations() + ";\n\n";
        }
        case 3:
            // The new name is not recorded, so nothing later refers to it.
            return exportKeyword() + "typedef " + typeName(anyType()) + " " + fresh("T") + ";\n\n";
        case 4:
            // Added before the text is built, which reads the name back from the end of the list.
            m_annotations.push_back(fresh("a"));
            return exportKeyword() + "annotation " + m_annotations.back() + "(string s = \"\")" + ";\n\n";
        case 5:
        case 6:
            return material();
        default:
            return function();
        }
    }

    // Held by reference, so the caller's generator advances and must outlive this object.
    Random& m_random;
    int m_minor = 7;
    // Never reset, which is what keeps the names from fresh unique.
    int m_names = 0;
    std::vector<Function> m_functions;
    std::vector<Struct> m_structs;
    std::vector<Enum> m_enums;
    std::vector<Variable> m_constants;
    std::vector<std::string> m_annotations;
};

} // namespace

std::string generateModule(Random& random)
{
    // Every call starts with a new Generator, so names count from 0 again and nothing carries over
    // from an earlier module except the position in the random sequence.
    return Generator(random).module();
}

} // namespace MdlDiff
