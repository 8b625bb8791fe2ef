// "IKRXShaderReflection" (module 14): the resources the entry points use, with the uniform
// members they read, read with SPIRV-Cross. Unused blocks and members are left out, built-ins
// and "gl_" blocks are skipped, and a runtime-sized binding counts 65536 elements. Every name
// a record points to is a copy the handle owns.
#include <spirv_cross/spirv_cross.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "krx/shaders/ShaderReflection.h"
#include "krx/shaders/ShaderReflectionSupport.h"

using namespace Zelk::KRX;

// `source` holds the SPIR-V and its size, `data` the records found in it. reflectionGet fills
// `data` on demand and hands out its address, so the contents last until the next reset of this
// handle.
struct KRXShaderReflection {
    ReflectionCode source;
    KRXShaderReflectionData data;
};

namespace {

ReflectionServices services;

// Shared answer for a null handle and for a failed run, so reflectionGet has no null result.
const KRXShaderReflectionData emptyReflection = {};

// The records are released before `data` is cleared, because `data` is what leads to them.
// Clearing matters too: Reflector appends to whatever lists it finds.
void resetReflection(KRXShaderReflection& handle)
{
    KRXShaderReflectionData& data = handle.data;
    releaseReflectionRecords(services.heap(), data);
    releaseReflectionNames(handle.source, services.heap());
    data = {};
}

// A member's or variable's shape: rows, columns and matrix stride.
struct Shape {
    uint8_t rows = 1, columns = 1, matrixStride = 0;
};

class Reflector {
public:
    // SPIR-V is a stream of 32-bit words, hence the byte size divided by 4. SPIRV-Cross parses the
    // module here and throws on a malformed one, so construction has to happen inside the caller's
    // try block.
    Reflector(KRXShaderReflection& handle)
        : handle(handle),
          data(handle.data),
          compiler(static_cast<const uint32_t*>(handle.source.code), handle.source.size / 4)
    {
    }

    // Asks each entry point what it uses, then lists the union once, so a buffer shared by two
    // entry points gives one record. `read` has to be complete before addBindings, which filters
    // members by it.
    void run()
    {
        // What any entry point uses: its interface variables and the block members it reads.
        std::unordered_set<spirv_cross::VariableID> active;
        std::vector<std::pair<uint32_t, std::set<uint32_t>>> readMembers;
        const auto entryPoints = compiler.get_entry_points_and_stages();
        for (const spirv_cross::EntryPoint& entry : entryPoints) {
            // The active-variable and buffer-range queries answer for the selected entry point, so
            // the selection comes first.
            compiler.set_entry_point(entry.name, entry.execution_model);
            const auto variables = compiler.get_active_interface_variables();
            active.insert(variables.begin(), variables.end());
            for (const spirv_cross::Resource& buffer : compiler.get_shader_resources(variables).uniform_buffers) {
                std::set<uint32_t> members;
                for (const spirv_cross::BufferRange& range : compiler.get_active_buffer_ranges(buffer.id))
                    members.insert(range.index);
                readMembers.emplace_back(buffer.id, std::move(members));
            }
        }
        // With several compute entry points the last one in the module sets the local size; with
        // none the name is empty and the sizes stay as the reset left them.
        const std::string compute = lastComputeEntryPoint();
        if (!compute.empty()) {
            const auto& size = compiler.get_entry_point(compute, spv::ExecutionModelGLCompute).workgroup_size;
            data.localSizeX = size.x;
            data.localSizeY = size.y;
            data.localSizeZ = size.z;
        }
        // A buffer appears once for each entry point that uses it: reads of {0, 2} and {2, 3} join
        // to {0, 2, 3}.
        for (const auto& [buffer, members] : readMembers)
            read[buffer].insert(members.begin(), members.end());
        const spirv_cross::ShaderResources resources = compiler.get_shader_resources(active);
        addBindings(resources);
        // Asked without the active set, so a push-constant block need not be used to be listed.
        for (const spirv_cross::Resource& block : compiler.get_shader_resources().push_constant_buffers)
            addPushConstants(block);
        for (const spirv_cross::Resource& input : resources.stage_inputs)
            addVariable(input, data.inputs);
        for (const spirv_cross::Resource& output : resources.stage_outputs)
            addVariable(output, data.outputs);
        countReflectionRecords(data);
    }

private:
    // SPIRV-Cross keeps entry points unordered: the module's own order comes from its
    // OpEntryPoint instructions {model, function, name}.
    std::string lastComputeEntryPoint() const
    {
        const auto* words = static_cast<const uint32_t*>(handle.source.code);
        const uint64_t count = handle.source.size / 4;
        std::string name;
        // Five header words precede the first instruction. An instruction starts with its word
        // count in the high 16 bits and its opcode in the low 16: 0x0005000F is a five-word
        // OpEntryPoint (15), leaving (5 - 3) * 4 = 8 bytes for the name, enough for "main" with
        // its zero padding.
        for (uint64_t at = 5; at < count;) {
            const uint32_t opcode = words[at] & 0xFFFF, length = words[at] >> 16;
            // A zero length would keep the loop in place and a length past the end would read
            // beyond the code, so the walk stops with the name found so far.
            if (length == 0 || at + length > count)
                break;
            // Each match replaces the name, so the last one stays. strnlen keeps an unterminated
            // name within its instruction.
            if (opcode == spv::OpEntryPoint && length > 3 && words[at + 1] == spv::ExecutionModelGLCompute)
                name.assign(reinterpret_cast<const char*>(words + at + 3),
                            strnlen(reinterpret_cast<const char*>(words + at + 3), (length - 3) * 4));
            at += length;
        }
        return name;
    }

    // Every descriptor binding in the module's declaration order.
    void addBindings(const spirv_cross::ShaderResources& resources)
    {
        std::vector<ReflectedResource> bindings = reflectedResources(compiler, resources);
        for (const spirv_cross::Resource& buffer : resources.uniform_buffers)
            bindings.push_back({&buffer, KRXShaderResource_UniformBuffer});
        for (const spirv_cross::Resource& input : resources.subpass_inputs)
            bindings.push_back({&input, KRXShaderResource_Sampler});
        // The list was gathered kind by kind; ordering by SPIR-V id mixes the kinds, whatever
        // their set and binding numbers.
        std::sort(bindings.begin(), bindings.end(), [](const ReflectedResource& a, const ReflectedResource& b) {
            return a.resource->id < b.resource->id;
        });
        for (const ReflectedResource& binding : bindings) {
            if (binding.type == KRXShaderResource_UniformBuffer)
                addUniformBuffer(*binding.resource);
            else
                addResource(*binding.resource, binding.type);
        }
    }

    // Where the decoration's value lies in the module, counted in words. 0 means the id has no
    // such decoration; it cannot be a real place, since word 0 of a module is the magic number.
    uint32_t wordOffset(uint32_t id, spv::Decoration decoration)
    {
        uint32_t offset = 0;
        return compiler.get_binary_offset_for_decoration(id, decoration, offset) ? offset : 0;
    }

    void addUniformBuffer(const spirv_cross::Resource& buffer)
    {
        const spirv_cross::SPIRType& block = compiler.get_type(buffer.base_type_id);
        KRXShaderUniformBufferInfo record{};
        record.name = keepReflectionName(handle.source, services.heap(), compiler.get_name(buffer.base_type_id));
        // Rounded up to a multiple of 16: a size of 20 gives 35 & ~15 = 32, and 32 stays 32.
        record.size = (static_cast<uint32_t>(compiler.get_declared_struct_size(block)) + 15u) & ~15u;
        record.set = compiler.get_decoration(buffer.id, spv::DecorationDescriptorSet);
        record.binding = compiler.get_decoration(buffer.id, spv::DecorationBinding);
        record.setWordOffset = wordOffset(buffer.id, spv::DecorationDescriptorSet);
        record.bindingWordOffset = wordOffset(buffer.id, spv::DecorationBinding);
        // Taken before the append, so the count equals the position of the new record; its members
        // carry it as bufferIndex.
        const auto index = static_cast<uint8_t>(stretchyCount(data.uniformBuffers));
        appendRecord(services.heap(), data.uniformBuffers, record);
        const std::set<uint32_t>& members = read[buffer.id];
        for (uint32_t i = 0; i < block.member_types.size(); ++i)
            if (members.count(i))
                addMember(block, i, 0, "", index);
    }

    // Flattens nested structures into leaf records with dotted names and offsets summed from the
    // start of the block: `color` at 12 inside `light` at 16 becomes "light.color" at 28. An
    // unnamed member is dropped with everything below it. Use was checked at the top level only,
    // so a used structure brings all its named leaves; an array of structures is walked once, for
    // its first element.
    void addMember(const spirv_cross::SPIRType& parent, uint32_t index, uint32_t baseOffset,
                   const std::string& prefix, uint8_t bufferIndex)
    {
        const std::string& name = compiler.get_member_name(parent.self, index);
        if (name.empty())
            return;
        const spirv_cross::SPIRType& type = compiler.get_type(parent.member_types[index]);
        const uint32_t offset = baseOffset + compiler.type_struct_member_offset(parent, index);
        const std::string path = prefix.empty() ? name : prefix + "." + name;
        if (type.basetype == spirv_cross::SPIRType::Struct) {
            for (uint32_t i = 0; i < type.member_types.size(); ++i)
                addMember(type, i, offset, path, bufferIndex);
            return;
        }
        KRXShaderMemberInfo record = memberRecord(parent, index, bufferIndex);
        record.name = keepReflectionName(handle.source, services.heap(), path);
        record.offset = static_cast<uint16_t>(offset);
        appendRecord(services.heap(), data.uniformMembers, record);
    }

    // Every member of a push-constant block, structures included (as unexpected types).
    void addPushConstants(const spirv_cross::Resource& block)
    {
        const spirv_cross::SPIRType& type = compiler.get_type(block.base_type_id);
        for (uint32_t i = 0; i < type.member_types.size(); ++i) {
            // Members are neither flattened nor filtered by use. The constant stands in for a
            // buffer index, since the block has no record in uniformBuffers.
            KRXShaderMemberInfo record = memberRecord(type, i, KRX_REFLECTION_PUSH_CONSTANT_BUFFER);
            record.name = keepReflectionName(handle.source, services.heap(), compiler.get_member_name(type.self, i));
            record.offset = static_cast<uint16_t>(compiler.type_struct_member_offset(type, i));
            appendRecord(services.heap(), data.pushConstantMembers, record);
        }
    }

    // Leaves name and offset to the callers: addMember has a dotted path and a summed offset,
    // addPushConstants the member's own.
    KRXShaderMemberInfo memberRecord(const spirv_cross::SPIRType& parent, uint32_t index, uint8_t bufferIndex)
    {
        const spirv_cross::SPIRType& type = compiler.get_type(parent.member_types[index]);
        // Passed as a function because SPIRV-Cross throws when a member has no matrix stride;
        // shapeOf calls it for matrices only.
        const Shape shape = shapeOf(type, [&] { return compiler.type_struct_member_matrix_stride(parent, index); });
        KRXShaderMemberInfo record{};
        record.scalarKind = reflectedScalarKind(type, false, services.logger);
        record.arrayCount = reflectedArrayCount(type, KRX_REFLECTION_RUNTIME_ARRAY, KRX_REFLECTION_RUNTIME_ARRAY);
        record.rows = shape.rows;
        record.columns = shape.columns;
        record.matrixStride = shape.matrixStride;
        record.bufferIndex = bufferIndex;
        record.size = static_cast<uint16_t>(compiler.get_declared_struct_member_size(parent, index));
        return record;
    }

    // A float gives 1 row and 1 column, a vec3 gives 3 and 1, both with stride 0; a std140 mat3
    // gives 3, 3 and stride 16.
    template <class MatrixStride>
    static Shape shapeOf(const spirv_cross::SPIRType& type, MatrixStride matrixStride)
    {
        if (type.columns > 1)
            return {static_cast<uint8_t>(type.vecsize), static_cast<uint8_t>(type.columns),
                    static_cast<uint8_t>(matrixStride())};
        return {static_cast<uint8_t>(type.vecsize), 1, 0};
    }

    void addResource(const spirv_cross::Resource& resource, uint32_t type)
    {
        const bool buffer = type == KRXShaderResource_StorageBuffer;
        KRXShaderResourceInfo record{};
        // A storage buffer is named after its block type, as uniform buffers are; other resources
        // take the variable's name.
        record.name = keepReflectionName(handle.source, services.heap(),
                                         compiler.get_name(buffer ? uint32_t(resource.base_type_id) : uint32_t(resource.id)));
        record.type = type;
        record.arrayCount = reflectedArrayCount(compiler.get_type(resource.type_id), KRX_REFLECTION_RUNTIME_ARRAY, 1);
        record.set = compiler.get_decoration(resource.id, spv::DecorationDescriptorSet);
        record.binding = compiler.get_decoration(resource.id, spv::DecorationBinding);
        record.setWordOffset = wordOffset(resource.id, spv::DecorationDescriptorSet);
        record.bindingWordOffset = wordOffset(resource.id, spv::DecorationBinding);
        appendRecord(services.heap(), data.resources, record);
    }

    // `list` refers to the pointer itself, since appending can change the address held in
    // data.inputs or data.outputs.
    void addVariable(const spirv_cross::Resource& variable, KRXShaderVariableInfo*& list)
    {
        // Tests the start of the type's name, which catches built-in blocks such as gl_PerVertex.
        if (compiler.get_name(variable.base_type_id).rfind("gl_", 0) == 0)
            return;
        const spirv_cross::SPIRType& type = compiler.get_type(variable.type_id);
        const Shape shape = shapeOf(type, [] { return 0u; });
        KRXShaderVariableInfo record{};
        record.name = keepReflectionName(handle.source, services.heap(), variable.name);
        record.scalarKind = reflectedScalarKind(type, false, services.logger);
        record.arrayCount = reflectedArrayCount(type, KRX_REFLECTION_RUNTIME_ARRAY, KRX_REFLECTION_RUNTIME_ARRAY);
        record.location = compiler.get_decoration(variable.id, spv::DecorationLocation);
        record.locationWordOffset = wordOffset(variable.id, spv::DecorationLocation);
        record.rows = shape.rows;
        record.columns = shape.columns;
        record.matrixStride = shape.matrixStride;
        appendRecord(services.heap(), list, record);
    }

    KRXShaderReflection& handle;
    KRXShaderReflectionData& data;
    spirv_cross::Compiler compiler;
    std::unordered_map<uint32_t, std::set<uint32_t>> read; // uniform buffer -> members read
};

KRXShaderReflectionHandle reflectionCreate(uint32_t codeKind, const void* code, uint64_t size)
{
    return createReflectionHandle<KRXShaderReflection>(services.heap(), codeKind, code, size);
}

// Reflects only when the code has changed, otherwise returns what is stored. The result belongs to
// the handle: a later call that finds changed code frees the old records and names and refills the
// same structure.
const KRXShaderReflectionData* reflectionGet(KRXShaderReflectionHandle handle)
{
    if (!handle)
        return &emptyReflection;
    if (!reflectionCodeChanged(handle->source, services.hasher))
        return &handle->data;
    resetReflection(*handle);
    try {
        Reflector(*handle).run();
        return &handle->data;
    } catch (const std::exception&) {
        // SPIRV-Cross reports no codes of its own: every failure is code 1.
        services.logger->log(KRX_LOG_ERROR, "SPIRV reflect", "SPIRV reflection failed with code %d", 1);
    }
    // A run can throw after some records were appended; dropping them keeps a half-filled result
    // from being returned by a later call.
    resetReflection(*handle);
    return &emptyReflection;
}

void reflectionPatch(KRXShaderReflectionHandle handle, uint64_t count, const KRXShaderCodePatch* patches)
{
    patchReflectionHandle(handle, count, patches);
}

void reflectionDestroy(KRXShaderReflectionHandle handle)
{
    if (!handle)
        return;
    // Must precede the release below, because the handle holds the pointers to its records and
    // names.
    resetReflection(*handle);
    services.heap()->release(services.heap()->userData, handle);
}

const IKRXShaderReflection reflectionTable = {reflectionCreate, reflectionGet, reflectionPatch, reflectionDestroy};

} // namespace

void krxShaderReflectionModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        manager->registerInterface("IKRXShaderReflection", sizeof(IKRXShaderReflection), &reflectionTable);
        // Creating, reading and destroying handles all go through `services`, so this has to run
        // before the table is first used.
        services.request(manager);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXShaderReflection", sizeof(IKRXShaderReflection));
    }
}
