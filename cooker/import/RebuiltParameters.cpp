// Packed parameters of compiled node and FX-map records become parameters again: constants,
// packed colours and function graphs by their 2-bit mode, the parameters every filter node
// has, and gradient keys.

#include "cooker/import/AssemblyDocument.h"

#include "package/content/descriptions/DescParameter.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

ParamStruct& findOrInsertRebuiltParameter(ParametersBaseStruct& owner, const char* name)
{
    ParamStructPtr& slot = owner.parameters[name];
    if (!slot)
        slot = new ParamStruct;
    slot->owner = &owner;
    slot->relativeTo = 0;
    slot->desc = owner.findParameterDesc(name);
    return *slot;
}

ParamStruct& setRebuiltParameter(ParametersBaseStruct& owner, const char* name, std::uint32_t type, ParamValue value)
{
    ParamStruct& parameter = findOrInsertRebuiltParameter(owner, name);
    parameter.type = type;
    parameter.value = std::move(value);
    return parameter;
}

} // namespace

ParamStruct& setParameterInt(ParametersBaseStruct& owner, const char* name, std::int32_t value)
{
    return setRebuiltParameter(owner, name, 16, static_cast<unsigned int>(value));
}

ParamStruct& setParameterFloat(ParametersBaseStruct& owner, const char* name, float value)
{
    return setRebuiltParameter(owner, name, 256, value);
}

ParamStruct& setParameterInt2(ParametersBaseStruct& owner, const char* name, std::int32_t x, std::int32_t y)
{
    return setRebuiltParameter(owner, name, 32, Data::Vec<int, 2>{x, y});
}

ParamStruct& setParameterFloat2(ParametersBaseStruct& owner, const char* name, float x, float y)
{
    return setRebuiltParameter(owner, name, 512, Data::Vec<float, 2>{x, y});
}

ParamStruct& setParameterFloat4(ParametersBaseStruct& owner, const char* name, float x, float y, float z, float w)
{
    return setRebuiltParameter(owner, name, 2048, Data::Vec<float, 4>{x, y, z, w});
}

ParamStruct& setParameterString(ParametersBaseStruct& owner, const char* name, const std::string& value)
{
    return setRebuiltParameter(owner, name, 0x4000, value);
}

ParamStruct& setParameterBool(ParametersBaseStruct& owner, const char* name, bool value)
{
    return setRebuiltParameter(owner, name, 4, static_cast<unsigned int>(value ? 1 : 0));
}

std::uint32_t readConstantValue(WordCursor& cursor, ParamValue& value, std::uint32_t type)
{
    switch (type) {
    case 16: value = static_cast<unsigned int>(cursor.u32()); return type;
    case 32: {
        const int x = cursor.i32();
        value = Data::Vec<int, 2>{x, cursor.i32()};
        return type;
    }
    case 64: {
        const int x = cursor.i32();
        const int y = cursor.i32();
        value = Data::Vec<int, 3>{x, y, cursor.i32()};
        return type;
    }
    case 128: {
        const int x = cursor.i32();
        const int y = cursor.i32();
        const int z = cursor.i32();
        value = Data::Vec<int, 4>{x, y, z, cursor.i32()};
        return type;
    }
    case 256: value = cursor.f32(); return type;
    case 512: {
        const float x = cursor.f32();
        value = Data::Vec<float, 2>{x, cursor.f32()};
        return type;
    }
    case 1024: {
        const float x = cursor.f32();
        const float y = cursor.f32();
        value = Data::Vec<float, 3>{x, y, cursor.f32()};
        return type;
    }
    case 2048: {
        const float x = cursor.f32();
        const float y = cursor.f32();
        const float z = cursor.f32();
        value = Data::Vec<float, 4>{x, y, z, cursor.f32()};
        return type;
    }
    default: return 0;
    }
}

void GraphRebuildContext::readParameter(NodeEntry& entry, const char* name, WordCursor& cursor, std::uint32_t mode,
                                        ParametersBaseStruct* owner)
{
    mode &= 3;
    if (mode == 0)
        return;
    ParametersBaseStruct& holder = owner ? *owner : static_cast<ParametersBaseStruct&>(*entry.node);
    ParamStruct& parameter = findOrInsertRebuiltParameter(holder, name);
    switch (mode) {
    case 1: {
        const std::uint32_t t = parameter.desc ? (parameter.desc->type & 0xFF4) : 0;
        if (t == 0x900) {
            parameter.type = 2048;
            if (entry.header & 1) {
                readConstantValue(cursor, parameter.value, 2048);
            } else {
                const float x = cursor.f32();
                parameter.value = Data::Vec<float, 4>{x, x, x, 1.0f};
            }
        } else if (t == 0) {
            // Without a description the width of the constant is unknown: the rest of the
            // record could not be read.
            throw MalformedAssembly("parameter \"" + std::string(name) + "\" has no description");
        } else {
            parameter.type = readConstantValue(cursor, parameter.value, t);
        }
        return;
    }
    case 2: {
        const std::uint32_t offset = cursor.u32();
        const Dyx::Vuv::UnpackedData& data = cursor.data();
        if (offset >= data.size)
            throw MalformedAssembly("function graph offset outside the assembly data");
        Dyx::Vuv::ParameterBlockReader block;
        if (!block.read(data.pointerAt(offset), std::size_t(data.size - offset)))
            throw MalformedAssembly("unreadable function graph of parameter \"" + std::string(name) + "\"");
        auto graph = std::make_shared<FuncGraphStruct>(&parameter);
        parameter.type = DynamicParamValue;
        parameter.value = graph;
        FuncGraphRebuilder rebuilder(*this, block.entries(), holder, *graph);
        rebuilder.rebuild(std::strcmp(name, "outputsize") == 0);
        if (rebuilder.readsSystemSize)
            parameter.relativeTo = 1;
        return;
    }
    default: {
        const std::uint8_t b0 = cursor.u8();
        const std::uint8_t b1 = cursor.u8();
        const std::uint8_t b2 = cursor.u8();
        const std::uint8_t b3 = cursor.u8();
        parameter.type = 2048;
        parameter.value = Data::Vec<float, 4>{b3 / 255.0f, b2 / 255.0f, b1 / 255.0f, b0 / 255.0f};
        return;
    }
    }
}

void GraphRebuildContext::readCommonParameters(NodeEntry& entry, WordCursor& cursor, std::uint32_t flags)
{
    CompNodeStruct& node = *entry.node;
    const std::uint32_t h = entry.header;
    setParameterInt(node, "pixelratio", 0);
    setParameterInt(node, "format", std::int32_t((h >> 20) & 3));
    if (flags & 1)
        setParameterInt(node, "tiling", std::int32_t((h >> 24) & 3));
    readParameter(entry, "randomseed", cursor, (h >> 22) & 3);
    if (h & (1u << 16))
        readParameter(entry, "outputsize", cursor, 2);
    else
        setParameterInt2(node, "outputsize", std::int32_t((h >> 8) & 15), std::int32_t((h >> 12) & 15));
    if (h & (1u << 17))
        cursor.skip(8);
    if (flags & 2) {
        const std::uint32_t mode = (h >> 26) & 3;
        if (mode == 0)
            setParameterFloat2(node, "pixelsize", 1.0f, 1.0f);
        else
            readParameter(entry, "pixelsize", cursor, mode);
    }
}

void GraphRebuildContext::readGradientKeys(bool colour, GradientStruct& gradient, WordCursor keys, std::uint32_t count,
                                           std::uint32_t encoding)
{
    // The inverse of the writer's packing (x * 32767, -1 for a key without a midpoint of its
    // own as -32768): (m + 32767) / 65534 would move every midpoint towards 1 on each round trip.
    const auto midpointOf = [](std::uint16_t word) {
        const auto m = static_cast<std::int16_t>(word);
        return m == -32768 ? -1.0f : m >= 0 ? float(m) / 32767.0f : float(m) / 32768.0f;
    };
    for (std::uint32_t k = 0; k < count; ++k) {
        GradientNodeKey key;
        const bool packed = encoding < 2;
        key.position = packed ? keys.u16() / 65535.0f : keys.f32();
        if (colour) {
            for (float& channel : key.value)
                channel = packed ? keys.u8() / 255.0f : keys.f32();
        } else {
            const float v = packed ? keys.u16() / 65535.0f : keys.f32();
            key.value[0] = key.value[1] = key.value[2] = v;
            key.value[3] = 1.0f;
        }
        if (encoding == 1)
            key.midpoint = midpointOf(keys.u16());
        else if (encoding == 3)
            key.midpoint = keys.f32();
        gradient.keys.push_back(key);
    }
}

} // namespace Zelk::Cooker::Detail
