// "IKRXShaderReflection2" (module 15): every block member with an accessed flag, built-ins,
// interpolation and tessellation modes, read with SPIRV-Cross. Every name a record points to
// is a copy the handle owns; the SPIRV-Cross compiler lives for one reflection only.
#include <spirv_cross/spirv_cross.hpp>

#include <exception>
#include <set>
#include <string>

#include "krx/shaders/ShaderReflection.h"
#include "krx/shaders/ShaderReflectionSupport.h"

using namespace Zelk::KRX;

// One create call's state: the caller's code with its hash and kept names, and the records built
// from it. The records in data point to names owned by source, so both are released together by
// resetReflection.
struct KRXShaderReflection2 {
    ReflectionCode source;
    KRXShaderReflectionData2 data;
};

namespace {

// Filled during phase 0 of the module entry; the table's functions take their heap, hasher and
// logger from here, so none may be called before that.
ReflectionServices services;

// Shared result for a null handle or a failed reflection. Its counts are all zero, so a caller can
// loop over it without a null check.
const KRXShaderReflectionData2 emptyReflection2 = {};

void logError(const char* text)
{
    services.logger->log(KRX_LOG_ERROR, "SPIRV reflect", "%s", text);
}

// The built-in codes: SPIR-V's values renumbered into one dense range.
uint32_t builtInCode(uint32_t value)
{
    // A value inside a range maps to the range's code plus its distance from first: 4425 lies in
    // 4424 to 4426, giving 46 + 1 = 47. A value between ranges, such as 2, falls through to
    // KRX_REFLECTION_NOT_BUILTIN.
    struct Range {
        uint32_t first, last, code;
    };
    static constexpr Range ranges[] = {
        {0, 1, 0},       {3, 20, 2},      {22, 34, 20},    {36, 43, 33},    {4416, 4420, 41}, {4424, 4426, 46},
        {4432, 4432, 49}, {4438, 4438, 50}, {4440, 4440, 51}, {4444, 4444, 52}, {4992, 4998, 53}, {5014, 5014, 60},
        {5253, 5253, 61}, {5257, 5258, 62}, {5261, 5262, 64}, {5264, 5264, 66}, {5274, 5281, 67}, {5286, 5287, 75},
        {5292, 5292, 77}, {5293, 5293, 79}, {5294, 5296, 81}, {5299, 5299, 84}, {5319, 5327, 85}, {5330, 5334, 94},
        {5351, 5352, 99}, {5374, 5377, 101}, {6021, 6021, 105}};
    for (const Range& range : ranges)
        if (value >= range.first && value <= range.last)
            return range.code + (value - range.first);
    return KRX_REFLECTION_NOT_BUILTIN;
}

// Frees the records and names, then puts back the defaults that readExecutionModes may overwrite.
// The stored code hash is left alone, so a reset by itself does not cause another reflection.
void resetReflection(KRXShaderReflection2& handle)
{
    KRXShaderReflectionData2& data = handle.data;
    releaseReflectionRecords(services.heap(), data);
    releaseReflectionNames(handle.source, services.heap());
    data = {};
    data.winding = 1;
    data.domain = KRX_REFLECTION_NO_DOMAIN;
}

// Runs one reflection, writing straight into the handle's data. An exception can therefore leave
// some records behind, and reflection2Get clears them with a second reset.
class Reflector {
public:
    // SPIRV-Cross takes a count of 32-bit words, hence the division of the byte size by 4. It
    // parses in this constructor and throws on a module it cannot read, so the object has to be
    // built inside the caller's try block.
    Reflector(KRXShaderReflection2& handle)
        : handle(handle),
          data(handle.data),
          compiler(static_cast<const uint32_t*>(handle.source.code), handle.source.size / 4)
    {
    }

    // False (after its message) when the module is not one entry point.
    bool run()
    {
        // has_active_builtin, used later by builtInVariable, answers from what this call collects,
        // so it has to run first.
        compiler.update_active_builtins();
        if (compiler.get_entry_points_and_stages().size() != 1) {
            logError("Can not retrieve reflection from shader source with multiple entry points yet.");
            return false;
        }
        readExecutionModes();
        // Restricting the list to active interface variables drops resources that are declared but
        // not used by the entry point. The result must stay alive through the loops below, because
        // reflectedResources returns pointers into it.
        const spirv_cross::ShaderResources resources =
            compiler.get_shader_resources(compiler.get_active_interface_variables());
        for (const spirv_cross::Resource& buffer : resources.uniform_buffers)
            addUniformBuffer(buffer);
        for (const ReflectedResource& found : reflectedResources(compiler, resources))
            addResource(*found.resource, found.type);
        for (const spirv_cross::Resource& block : resources.push_constant_buffers)
            flattenBlock(block, KRX_REFLECTION_PUSH_CONSTANT_BUFFER, data.pushConstantMembers);
        for (const spirv_cross::Resource& input : resources.stage_inputs)
            appendRecord(services.heap(), data.inputs, stageVariable(input));
        for (const spirv_cross::Resource& output : resources.stage_outputs)
            appendRecord(services.heap(), data.outputs, stageVariable(output));
        for (const spirv_cross::BuiltInResource& builtIn : resources.builtin_inputs)
            appendRecord(services.heap(), data.inputs, builtInVariable(builtIn, spv::StorageClassInput));
        for (const spirv_cross::BuiltInResource& builtIn : resources.builtin_outputs)
            appendRecord(services.heap(), data.outputs, builtInVariable(builtIn, spv::StorageClassOutput));
        countReflectionRecords(data);
        return true;
    }

private:
    // Fills the fields that come from execution modes. Stages without a given mode keep the values
    // from resetReflection: local size 0, winding 1, spacing 0 and no domain.
    void readExecutionModes()
    {
        const spirv_cross::Bitset& modes = compiler.get_execution_mode_bitset();
        if (modes.get(spv::ExecutionModeLocalSize)) {
            data.localSizeX = compiler.get_execution_mode_argument(spv::ExecutionModeLocalSize, 0);
            data.localSizeY = compiler.get_execution_mode_argument(spv::ExecutionModeLocalSize, 1);
            data.localSizeZ = compiler.get_execution_mode_argument(spv::ExecutionModeLocalSize, 2);
        }
        const spv::ExecutionModel model = compiler.get_execution_model();
        if (model == spv::ExecutionModelTessellationControl)
            data.outputVertices = compiler.get_execution_mode_argument(spv::ExecutionModeOutputVertices, 0);
        // Geometry shaders also use the Triangles mode, for their input primitive; without this
        // return such a shader would be given a tessellation domain.
        if (model != spv::ExecutionModelTessellationEvaluation)
            return;
        if (modes.get(spv::ExecutionModeVertexOrderCw))
            data.winding = 0;
        if (modes.get(spv::ExecutionModeVertexOrderCcw))
            data.winding = 1;
        if (modes.get(spv::ExecutionModeTriangles))
            data.domain = 3;
        if (modes.get(spv::ExecutionModeQuads))
            data.domain = 4;
        if (modes.get(spv::ExecutionModeIsolines))
            data.domain = 2;
        if (modes.get(spv::ExecutionModeSpacingEqual))
            data.spacing = 0;
        if (modes.get(spv::ExecutionModeSpacingFractionalEven))
            data.spacing = 1;
        if (modes.get(spv::ExecutionModeSpacingFractionalOdd))
            data.spacing = 2;
    }

    // Finds the position, in 32-bit words from the start of the SPIR-V, of a decoration's literal,
    // which is the index patchCode expects. A failure is logged and gives 0, which cannot be a
    // real position because word 0 holds the SPIR-V magic number.
    uint32_t wordOffset(uint32_t id, spv::Decoration decoration, const char* message)
    {
        uint32_t offset = 0;
        if (!compiler.get_binary_offset_for_decoration(id, decoration, offset)) {
            logError(message);
            return 0;
        }
        return offset;
    }
    uint32_t setWordOffset(uint32_t id)
    {
        return wordOffset(id, spv::DecorationDescriptorSet,
                          "SPIRV reflection could not reflect binary offset for spv::DecorationDescriptorSet");
    }
    uint32_t bindingWordOffset(uint32_t id)
    {
        return wordOffset(id, spv::DecorationBinding,
                          "SPIRV reflection could not reflect binary offset for spv::DecorationBinding");
    }

    void addUniformBuffer(const spirv_cross::Resource& buffer)
    {
        KRXShaderUniformBufferInfo2 record{};
        record.kind = KRXReflectionRecord_UniformBuffer;
        record.name = keepReflectionName(handle.source, services.heap(), buffer.name);
        // base_type_id is the block type without pointer or array dimensions, as needed for its
        // size and members. The size is stored as SPIRV-Cross reports it, without the rounding to
        // 16 bytes that module 14 documents.
        record.size = static_cast<uint32_t>(compiler.get_declared_struct_size(compiler.get_type(buffer.base_type_id)));
        record.set = compiler.get_decoration(buffer.id, spv::DecorationDescriptorSet);
        record.binding = compiler.get_decoration(buffer.id, spv::DecorationBinding);
        record.setWordOffset = setWordOffset(buffer.id);
        record.bindingWordOffset = bindingWordOffset(buffer.id);
        // Taken before the append, so it equals the position the new record gets: 0 for the first
        // buffer. Members carry it as bufferIndex, where 255 marks push constants, leaving 0 to
        // 254 for uniform buffers.
        const auto index = static_cast<uint8_t>(stretchyCount(data.uniformBuffers));
        appendRecord(services.heap(), data.uniformBuffers, record);
        flattenBlock(buffer, index, data.uniformMembers);
    }

    void addResource(const spirv_cross::Resource& resource, uint32_t type)
    {
        const spirv_cross::SPIRType& variableType = compiler.get_type(resource.type_id);
        KRXShaderResourceInfo2 record{};
        record.kind = KRXReflectionRecord_Resource;
        record.name = keepReflectionName(handle.source, services.heap(), resource.name);
        record.type = type;
        // type_id keeps the array dimensions that base_type_id would lose. A plain resource counts
        // 1, [4] counts 4, a runtime-sized array 65536, and a dimension set by a specialization
        // constant counts as 1.
        record.arrayCount = reflectedArrayCount(variableType, KRX_REFLECTION_RUNTIME_ARRAY, 1);
        record.set = compiler.get_decoration(resource.id, spv::DecorationDescriptorSet);
        record.binding = compiler.get_decoration(resource.id, spv::DecorationBinding);
        record.setWordOffset = setWordOffset(resource.id);
        record.bindingWordOffset = bindingWordOffset(resource.id);
        appendRecord(services.heap(), data.resources, record);
    }

    // Appends a record for each named leaf member of the block. The member array is passed as a
    // reference to its pointer, since appending can move the array.
    void flattenBlock(const spirv_cross::Resource& variable, uint8_t bufferIndex, KRXShaderMemberInfo2*& members)
    {
        // The active ranges carry indices of top-level members, so use is known at that level and
        // handed down to nested ones: reading light.color also marks light.position as accessed.
        std::set<uint32_t> accessed;
        for (const spirv_cross::BufferRange& range : compiler.get_active_buffer_ranges(variable.id))
            accessed.insert(range.index);
        const spirv_cross::SPIRType& block = compiler.get_type(variable.base_type_id);
        for (uint32_t i = 0; i < block.member_types.size(); ++i)
            flattenMember(block, i, accessed.count(i) != 0, 0, "", bufferIndex, members);
    }

    // Walks down through nested structs, adding up offsets and joining names with dots. With light
    // at offset 16 and color at 12 inside it, the record is light.color at offset 28.
    void flattenMember(const spirv_cross::SPIRType& parent, uint32_t index, bool accessed, uint32_t baseOffset,
                       const std::string& prefix, uint8_t bufferIndex, KRXShaderMemberInfo2*& members)
    {
        const std::string& name = compiler.get_member_name(parent.self, index);
        // Names come from the module's debug information. A member without one is skipped along
        // with everything nested in it, so a module stripped of names yields no member records.
        if (name.empty())
            return;
        const spirv_cross::SPIRType& type = compiler.get_type(parent.member_types[index]);
        const uint32_t offset = baseOffset + compiler.type_struct_member_offset(parent, index);
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        if (type.basetype == spirv_cross::SPIRType::Struct) {
            // A struct gets no record of its own. An array of structs is walked once, as its first
            // element: lights[8] gives a single lights.color, and the 8 is not recorded.
            for (uint32_t i = 0; i < type.member_types.size(); ++i)
                flattenMember(type, i, accessed, offset, path, bufferIndex, members);
            return;
        }
        KRXShaderMemberInfo2 record{};
        record.kind = KRXReflectionRecord_Member;
        record.flags = accessed ? 0 : KRX_REFLECTION_FLAG_UNUSED;
        record.name = keepReflectionName(handle.source, services.heap(), path);
        record.scalarKind = reflectedScalarKind(type, true, services.logger);
        // The factors differ from those for resources: a runtime-sized dimension makes the count
        // 0, and one set by a specialization constant counts as 65536.
        record.arrayCount = reflectedArrayCount(type, 0, KRX_REFLECTION_RUNTIME_ARRAY);
        record.rows = static_cast<uint8_t>(type.vecsize);
        record.columns = static_cast<uint8_t>(type.columns);
        // SPIRV-Cross throws when a member lacks the stride asked for, which would fail the whole
        // reflection, so each stride is queried just for types that have it. The array stride
        // comes second and wins: a mat4[3] first gets 16, then 64.
        if (type.vecsize > 1 && type.columns > 1)
            record.stride = static_cast<uint8_t>(compiler.type_struct_member_matrix_stride(parent, index));
        if (record.arrayCount > 1)
            record.stride = static_cast<uint8_t>(compiler.type_struct_member_array_stride(parent, index));
        record.bufferIndex = bufferIndex;
        record.offset = static_cast<uint16_t>(offset);
        // The declared size leaves out padding after the member: a vec3 is 12 bytes even when the
        // next member starts 16 bytes on.
        record.size = static_cast<uint16_t>(compiler.get_declared_struct_member_size(parent, index));
        appendRecord(services.heap(), members, record);
    }

    // Fills what stage variables and built-ins have in common. The callers add location, flags and
    // built-in code, and stride stays 0 for both.
    KRXShaderVariableInfo2 variableRecord(uint32_t id, const spirv_cross::SPIRType& type, const std::string& name)
    {
        KRXShaderVariableInfo2 record{};
        record.kind = KRXReflectionRecord_Variable;
        record.name = keepReflectionName(handle.source, services.heap(), name);
        record.scalarKind = reflectedScalarKind(type, true, services.logger);
        record.arrayCount = reflectedArrayCount(type, KRX_REFLECTION_RUNTIME_ARRAY, KRX_REFLECTION_RUNTIME_ARRAY);
        record.rows = static_cast<uint8_t>(type.vecsize);
        record.columns = static_cast<uint8_t>(type.columns);
        record.interpolation = compiler.has_decoration(id, spv::DecorationFlat) ? KRX_REFLECTION_FLAT : 0;
        return record;
    }

    KRXShaderVariableInfo2 stageVariable(const spirv_cross::Resource& variable)
    {
        const spirv_cross::SPIRType& type = compiler.get_type(variable.type_id);
        // The struct is reported but not dropped: it still gets one record, without its members.
        if (type.basetype == spirv_cross::SPIRType::Struct)
            logError("SPIRV reflection could not reflect interface variables with struct types");
        KRXShaderVariableInfo2 record = variableRecord(variable.id, type, variable.name);
        // SPIRV-Cross gives booleans a width of 1, so they are left out of the check to avoid a
        // warning for each one.
        if (type.basetype != spirv_cross::SPIRType::Boolean && type.width != 32)
            services.logger->log(KRX_LOG_WARNING, "SPIRV reflect",
                                   "Shader interface variables are considered always standard 32 bits sized types, "
                                   "this may insert bugs. Consider changing the type of: %s",
                                   variable.name.c_str());
        // Location 0 is valid, and get_decoration also returns 0 for a missing decoration, so
        // absence needs its own value and the has_decoration test.
        record.location = KRX_REFLECTION_NO_LOCATION;
        if (compiler.has_decoration(variable.id, spv::DecorationLocation)) {
            record.location = compiler.get_decoration(variable.id, spv::DecorationLocation);
            record.locationWordOffset =
                wordOffset(variable.id, spv::DecorationLocation,
                           "SPIRV reflection could not reflect binary offset for spv::Decoration::DecorationLocation");
        }
        record.builtIn = KRX_REFLECTION_NOT_BUILTIN;
        return record;
    }

    // Leaves location at 0 rather than KRX_REFLECTION_NO_LOCATION, so a reader must tell built-ins
    // apart by the builtIn field.
    KRXShaderVariableInfo2 builtInVariable(const spirv_cross::BuiltInResource& builtIn, spv::StorageClass storage)
    {
        KRXShaderVariableInfo2 record = variableRecord(builtIn.resource.id, compiler.get_type(builtIn.value_type_id),
                                                       builtIn.resource.name);
        // SPIRV-Cross tracks use per variable, so a block such as gl_PerVertex is listed with all
        // its built-ins when one of them is used; this check flags the others.
        if (!compiler.has_active_builtin(builtIn.builtin, storage))
            record.flags = KRX_REFLECTION_FLAG_UNUSED;
        record.builtIn = builtInCode(builtIn.builtin);
        return record;
    }

    KRXShaderReflection2& handle;
    KRXShaderReflectionData2& data;
    spirv_cross::Compiler compiler;
};

KRXShaderReflection2Handle reflection2Create(void*, uint32_t codeKind, const void* code, uint64_t size)
{
    return createReflectionHandle<KRXShaderReflection2>(services.heap(), codeKind, code, size);
}

// The result belongs to the handle and stays valid until the handle is destroyed or a later call
// finds changed code and rebuilds it.
const KRXShaderReflectionData2* reflection2Get(void*, KRXShaderReflection2Handle handle)
{
    if (!handle)
        return &emptyReflection2;
    // The new hash is stored before reflecting, so a module that fails is not parsed again until
    // its code changes; calls in between return the handle's cleared data.
    if (!reflectionCodeChanged(handle->source, services.hasher))
        return &handle->data;
    resetReflection(*handle);
    try {
        if (Reflector(*handle).run())
            return &handle->data;
    } catch (const std::exception& error) {
        services.logger->log(KRX_LOG_ERROR, "SPIRV reflect", "SPIRV reflection failed with error %s", error.what());
    }
    resetReflection(*handle);
    return &emptyReflection2;
}

void reflection2Patch(void*, KRXShaderReflection2Handle handle, uint64_t count, const KRXShaderCodePatch2* patches)
{
    patchReflectionHandle(handle, count, patches);
}

// The handle's memory is released without running a destructor, so whatever its members own has to
// be freed by resetReflection first.
void reflection2Destroy(void*, KRXShaderReflection2Handle handle)
{
    if (!handle)
        return;
    resetReflection(*handle);
    services.heap()->release(services.heap()->userData, handle);
}

const IKRXShaderReflection2 reflection2Table = {nullptr, reflection2Create, reflection2Get, reflection2Patch,
                                                reflection2Destroy};

} // namespace

void krxShaderReflection2ModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    // Phase 0 registers and phase 1 unregisters; other phases do nothing. The table is a static
    // object, so the registered address stays valid.
    if (phase == 0) {
        manager->registerInterface("IKRXShaderReflection2", sizeof(IKRXShaderReflection2), &reflection2Table);
        services.request(manager);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXShaderReflection2", sizeof(IKRXShaderReflection2));
    }
}
