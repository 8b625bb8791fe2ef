/*
 * Carries values between their USD and module forms and prints the stages, so the conversions can
 * be checked from a shell. valueCommand looks up a builder by C++ type name, lets it consume words
 * through a Reader, and prints the module type, the module value and the USD value converted back.
 * toVtCommand starts from a module kind instead and prints just the last of these. The Reader is
 * the shared cursor: builders advance it, and both commands call end afterwards, so leftover words
 * are refused before any result is printed.
 */
#include "ValuePrinting.h"

#include "Text.h"
#include "module/Value.h"
#include "scene/materials/ModuleToUsdValue.h"
#include "scene/values/ModuleTypes.h"
#include "scene/values/ModuleValues.h"

#include <functional>
#include <iostream>
#include <map>

using namespace Zelk::SceneGraph;

namespace SceneInfo {

namespace {

// Reads values from the words in order.
struct Reader {
    // Held by reference, so the vector must outlive the Reader; both commands keep it in a local
    // declared first.
    const std::vector<std::string>& words;
    std::size_t next = 0;

    const std::string& word()
    {
        if (next >= words.size())
            throw UsageError("too few values");
        return words[next++];
    }
    void end() const
    {
        if (next != words.size())
            throw UsageError("too many values");
    }
    // A string or token: the rest of the line.
    std::string rest()
    {
        // The words are joined by single spaces, and having no words left gives an empty string
        // rather than an error.
        std::string text = joined(std::vector<std::string>(words.begin() + long(next), words.end()), " ");
        next = words.size();
        return text;
    }

    template<class T>
    T read()
    {
        // bool has to be tested before the integral branch, because it is an integral type too and
        // "true" would then reach parseInteger and be refused.
        if constexpr (std::is_same_v<T, bool>)
            return parseBool(word());
        else if constexpr (std::is_integral_v<T>)
            return T(parseInteger(word()));
        else if constexpr (std::is_floating_point_v<T>)
            return T(parseNumber(word()));
        else if constexpr (std::is_same_v<T, GfMatrix4d>) {
            GfMatrix4d m;
            for (int i = 0; i < 16; ++i)
                m.data()[i] = parseNumber(word());
            return m;
        } else {
            T v;
            // Vectors recurse per component with their own scalar type, so GfVec3f takes three
            // words as floats and GfVec2i takes two as integers.
            for (std::size_t i = 0; i < T::dimension; ++i)
                v[i] = read<typename T::ScalarType>();
            return v;
        }
    }
};

template<class T>
VtValue readScalar(Reader& r)
{
    return VtValue(r.read<T>());
}

template<class T>
VtValue readArray(Reader& r)
{
    VtArray<T> array;
    // Elements are read until the words run out, so a partly filled last one throws: for GfVec2i,
    // 1 2 3 4 makes two elements and 1 2 3 fails with "too few values". No words make an empty
    // array.
    while (r.next < r.words.size())
        array.push_back(r.read<T>());
    return VtValue(array);
}

// Builders of a VtValue by the value type's name.
const std::map<std::string, std::function<VtValue(Reader&)>>& builders()
{
    // Built on the first call and shared afterwards. The keys must equal the type names that
    // valueCommand searches by, which are those of the underlying C++ types; color3f and float3
    // both arrive here as GfVec3f.
    static const auto table = [] {
        std::map<std::string, std::function<VtValue(Reader&)>> t;
        // The pointer argument is null in each call and serves only to deduce T. One call adds two
        // entries, such as int and VtArray<int>.
        auto both = [&t]<class T>(const std::string& name, T*) {
            t[name] = readScalar<T>;
            t["VtArray<" + name + ">"] = readArray<T>;
        };
        both("bool", (bool*)nullptr);
        both("int", (int*)nullptr);
        both("unsigned int", (unsigned int*)nullptr);
        both("float", (float*)nullptr);
        both("double", (double*)nullptr);
        both("GfVec2i", (GfVec2i*)nullptr);
        both("GfVec3i", (GfVec3i*)nullptr);
        both("GfVec4i", (GfVec4i*)nullptr);
        both("GfVec2f", (GfVec2f*)nullptr);
        both("GfVec3f", (GfVec3f*)nullptr);
        both("GfVec4f", (GfVec4f*)nullptr);
        both("GfVec2d", (GfVec2d*)nullptr);
        both("GfVec3d", (GfVec3d*)nullptr);
        both("GfVec4d", (GfVec4d*)nullptr);
        both("GfMatrix4d", (GfMatrix4d*)nullptr);
        t["string"] = [](Reader& r) { return VtValue(r.rest()); };
        // Each word is one element here, whereas a single string takes all the words as one value.
        t["VtArray<string>"] = [](Reader& r) {
            VtArray<std::string> array;
            while (r.next < r.words.size())
                array.push_back(r.word());
            return VtValue(array);
        };
        t["TfToken"] = [](Reader& r) { return VtValue(TfToken(r.rest())); };
        t["SdfAssetPath"] = [](Reader& r) {
            const std::string authored = r.word();
            // The resolved path is optional, and a third word is left for end to refuse.
            const std::string resolved = r.next < r.words.size() ? r.word() : std::string();
            return VtValue(SdfAssetPath(authored, resolved));
        };
        return t;
    }();
    return table;
}

template<class V>
std::string components(const V& v)
{
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < V::dimension; ++i)
        parts.push_back(number(double(v[i])));
    return joined(parts, " ");
}

// "<type name> <components>" of the value kinds a module value converts into.
std::string usdText(const VtValue& value)
{
    std::string text = value.GetTypeName() + " ";
    // Each UncheckedGet needs the IsHolding test before it, as it does no type check itself. A
    // type with no branch here falls through and prints just its name.
    if (value.IsHolding<bool>())
        return text + (value.UncheckedGet<bool>() ? "true" : "false");
    if (value.IsHolding<int>())
        return text + std::to_string(value.UncheckedGet<int>());
    if (value.IsHolding<unsigned int>())
        return text + std::to_string(value.UncheckedGet<unsigned int>());
    if (value.IsHolding<float>())
        return text + number(value.UncheckedGet<float>());
    if (value.IsHolding<double>())
        return text + number(value.UncheckedGet<double>());
    if (value.IsHolding<GfVec2i>()) return text + components(value.UncheckedGet<GfVec2i>());
    if (value.IsHolding<GfVec3i>()) return text + components(value.UncheckedGet<GfVec3i>());
    if (value.IsHolding<GfVec4i>()) return text + components(value.UncheckedGet<GfVec4i>());
    if (value.IsHolding<GfVec2f>()) return text + components(value.UncheckedGet<GfVec2f>());
    if (value.IsHolding<GfVec3f>()) return text + components(value.UncheckedGet<GfVec3f>());
    if (value.IsHolding<GfVec4f>()) return text + components(value.UncheckedGet<GfVec4f>());
    if (value.IsHolding<GfVec2d>()) return text + components(value.UncheckedGet<GfVec2d>());
    if (value.IsHolding<GfVec3d>()) return text + components(value.UncheckedGet<GfVec3d>());
    if (value.IsHolding<GfVec4d>()) return text + components(value.UncheckedGet<GfVec4d>());
    if (value.IsHolding<GfMatrix4d>()) {
        std::vector<std::string> parts;
        for (int i = 0; i < 16; ++i)
            parts.push_back(number(value.UncheckedGet<GfMatrix4d>().GetArray()[i]));
        return text + joined(parts, " ");
    }
    if (value.IsHolding<std::string>())
        return text + value.UncheckedGet<std::string>();
    if (value.IsHolding<TfToken>())
        return text + value.UncheckedGet<TfToken>().GetString();
    if (value.IsHolding<SdfAssetPath>())
        return text + value.UncheckedGet<SdfAssetPath>().GetAssetPath() + " " +
               value.UncheckedGet<SdfAssetPath>().GetResolvedPath();
    return text;
}

void printUsdLine(const Zelk::Module::Value& moduleValue)
{
    const VtValue value = toVtValue(moduleValue);
    // An empty value has no content to format, so it is answered before usdText is called.
    std::cout << (value.IsEmpty() ? std::string("usd empty") : "usd " + usdText(value)) << '\n';
}

// A module value of a plain kind from its components.
Zelk::Module::Value moduleValue(std::int32_t kind, Reader& r)
{
    using namespace Zelk::Module;
    // N is deduced from the array type passed as a null pointer, so KindFloat3 reads exactly three
    // words and a fourth is left for end.
    auto array = [&r]<class T, std::size_t N>(std::array<T, N>*) {
        std::array<T, N> a{};
        for (T& x : a)
            x = r.read<T>();
        return Value(a);
    };
    switch (kind) {
    case KindBool: return Value(r.read<bool>());
    case KindInt: return Value(r.read<int>());
    case KindInt2: return array((std::array<int, 2>*)nullptr);
    case KindInt3: return array((std::array<int, 3>*)nullptr);
    case KindInt4: return array((std::array<int, 4>*)nullptr);
    case KindUInt: return Value(r.read<unsigned int>());
    case KindFloat: return Value(r.read<float>());
    case KindFloat2: return array((std::array<float, 2>*)nullptr);
    case KindFloat3: return array((std::array<float, 3>*)nullptr);
    case KindFloat4: return array((std::array<float, 4>*)nullptr);
    case KindDouble: return Value(r.read<double>());
    case KindDouble2: return array((std::array<double, 2>*)nullptr);
    case KindDouble3: return array((std::array<double, 3>*)nullptr);
    case KindDouble4: return array((std::array<double, 4>*)nullptr);
    case KindColorRGB: {
        // Separate declarators are evaluated left to right, while the order of constructor
        // arguments is not fixed; reading inside the ColorRGB call could swap the channels.
        const float red = r.read<float>(), green = r.read<float>(), blue = r.read<float>();
        return Value(ColorRGB(red, green, blue));
    }
    case KindColorRGBA: {
        const float red = r.read<float>(), green = r.read<float>(), blue = r.read<float>(), alpha = r.read<float>();
        return Value(ColorRGBA(red, green, blue, alpha));
    }
    case KindMatrix3f: {
        Matrix3f m;
        for (float& x : m.m)
            x = r.read<float>();
        return Value(m);
    }
    case KindMatrix4f: {
        Matrix4f m;
        for (float& x : m.m)
            x = r.read<float>();
        return Value(m);
    }
    case KindMatrix4d: {
        Matrix4d m;
        for (double& x : m.m)
            x = r.read<double>();
        return Value(m);
    }
    case KindString: return Value(r.rest());
    // A kind that has a name but no case above ends here, as a misuse rather than as an empty
    // value.
    default: throw UsageError(std::string("no value of kind ") + Type::kindName(kind) + " can be made here");
    }
}

} // namespace

int valueCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        throw UsageError("usage: scene-info value NAME [VALUE...]");
    const SdfValueTypeName typeName = SdfValueTypeName::Find(args[0]);
    if (!typeName)
        throw UsageError("not a value type name: " + args[0]);
    auto builder = builders().find(typeName.GetType().GetTypeName());
    if (builder == builders().end())
        throw UsageError("no value of type " + args[0] + " can be made here");
    const std::vector<std::string> words(args.begin() + 1, args.end());
    Reader r{words};
    const VtValue value = builder->second(r);
    r.end();
    // Computed before anything is printed, so that a warning stands above the type line instead of
    // splitting it.
    const std::string moduleType = getModuleType(typeName).toString(); // may warn first
    // Flushed so that text written past cout during the next conversion cannot come out ahead of
    // this line.
    std::cout << "type " << moduleType << '\n' << std::flush;
    const Zelk::Module::Value module = toModuleValue(value);
    std::cout << (module.isEmpty() ? std::string("module empty") : "module " + module.toTypedString()) << '\n';
    // The module value is converted, not the value first built, so this line shows what survived
    // the round trip.
    printUsdLine(module);
    return 0;
}

int toVtCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        throw UsageError("usage: scene-info tovt KIND VALUE...");
    const std::int32_t kind = Zelk::Module::Type::kindFromName(args[0]);
    // KindNone is the answer for a name that is not recognised, so it cannot be requested as a
    // kind.
    if (kind == Zelk::Module::KindNone)
        throw UsageError("not a module kind: " + args[0]);
    const std::vector<std::string> words(args.begin() + 1, args.end());
    Reader r{words};
    const Zelk::Module::Value value = moduleValue(kind, r);
    r.end();
    printUsdLine(value);
    return 0;
}

} // namespace SceneInfo
