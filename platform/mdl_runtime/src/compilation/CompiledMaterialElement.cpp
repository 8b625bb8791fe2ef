/*
 * Holds the result of a material compilation behind the public interface and finds parts of it by
 * dotted path. The element only hands out what its data holds; the free functions work on the
 * plain data, so other code can follow paths without the interface. A lookup starts at the body
 * and alternates two steps: replace a temporary by its expression, then go down one name.
 */
#include "platform/mdl_runtime/src/compilation/CompiledMaterialElement.h"

#include "platform/mdl_runtime/src/Helpers.h"

#include <cstdlib>

namespace mdlrt {
namespace {

using mi::Size;

class CompiledMaterial final : public Element<nl::ICompiled_material> {
public:
    explicit CompiledMaterial(CompiledData data) : m_data(std::move(data)) {}

    nl::Element_type elementType() const override { return nl::ELEMENT_TYPE_COMPILED_MATERIAL; }
    // Compiled materials never change after compilation: a copy shares the data.
    InterfaceHandle cloneElement() const override
    {
        return InterfaceHandle(static_cast<nl::ICompiled_material*>(new CompiledMaterial(m_data)));
    }

    const nl::IExpression_direct_call* get_body() const override
    {
        // The interface request adds a reference that the caller has to release; without a body
        // the result is null.
        return m_data.body ? m_data.body->get_interface<nl::IExpression_direct_call>() : nullptr;
    }
    Size get_temporary_count() const override { return m_data.temporaries.size(); }
    const nl::IExpression* get_temporary(Size index) const override
    {
        return index < m_data.temporaries.size() ? retained<nl::IExpression>(m_data.temporaries[index].get()) : nullptr;
    }
    const nl::IExpression* lookup_sub_expression(const char* path) const override
    {
        // The handle gives up its reference here, so the caller owns the result.
        return path ? lookupSubExpression(m_data, path).extract() : nullptr;
    }
    mi::Float32 get_mdl_meters_per_scene_unit() const override { return m_data.metersPerSceneUnit; }
    mi::Float32 get_mdl_wavelength_min() const override { return m_data.wavelengthMin; }
    mi::Float32 get_mdl_wavelength_max() const override { return m_data.wavelengthMax; }

    const CompiledData& data() const { return m_data; }

private:
    CompiledData m_data;
};

} // namespace

// The expression must not be null and should have been through resolveTemporary: a temporary is
// neither a direct call nor a constant and ends the path with null.
ConstExpressionHandle pathStep(const nl::IExpression* expression, const std::string& piece)
{
    if (expression->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
        const mi::base::Handle<const nl::IExpression_list> args(
            static_cast<const nl::IExpression_direct_call*>(expression)->get_arguments());
        return ConstExpressionHandle(args->get_expression(piece.c_str()));
    }
    if (expression->get_kind() != nl::IExpression::EK_CONSTANT)
        return {};
    const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(expression)->get_value());
    ConstValueHandle part;
    if (value->get_kind() == nl::IValue::VK_STRUCT) {
        part = ConstValueHandle(static_cast<const nl::IValue_struct*>(value.get())->get_field(piece.c_str()));
    } else if (value->get_kind() == nl::IValue::VK_ARRAY) {
        char* end = nullptr;
        const unsigned long index = std::strtoul(piece.c_str(), &end, 10);
        // strtoul stops at the first character it can't use, so "2x" leaves a rest and is refused.
        // The empty piece needs its own test, as it would otherwise read as 0.
        if (piece.empty() || *end)
            return {};
        part = ConstValueHandle(static_cast<const nl::IValue_array*>(value.get())->get_value(index));
    }
    // A field or element is a value, not an expression, so it is cloned into a new constant on
    // which the next step can work.
    return part ? ConstExpressionHandle(expressions::makeConstant(values::clone(part.get()))) : ConstExpressionHandle();
}

InterfaceHandle makeCompiledMaterial(CompiledData data)
{
    return InterfaceHandle(static_cast<nl::ICompiled_material*>(new CompiledMaterial(std::move(data))));
}

// The cast succeeds only for the class above. The pointer is not counted and is valid no longer
// than the material.
const CompiledData* compiledData(const mi::base::IInterface* material)
{
    const auto* ours = dynamic_cast<const CompiledMaterial*>(asElement(material));
    return ours ? &ours->data() : nullptr;
}

ConstExpressionHandle resolveTemporary(const CompiledData& data, const nl::IExpression* expression)
{
    if (expression && expression->get_kind() == nl::IExpression::EK_TEMPORARY) {
        const Size index = static_cast<const nl::IExpression_temporary*>(expression)->get_index();
        // One level is resolved; temporaries further down are met by later steps. An index out of
        // range gives null.
        return index < data.temporaries.size() ? ConstExpressionHandle(data.temporaries[index]) : ConstExpressionHandle();
    }
    return mi::base::make_handle_dup(expression);
}

ConstExpressionHandle lookupSubExpression(const CompiledData& data, const std::string& path)
{
    ConstExpressionHandle current(data.body);
    std::size_t start = 0;
    // For "surface.intensity" the first dot is at 7, so "surface" is taken from the body and the
    // next piece starts at 8. The "<=" lets a trailing dot give an empty last piece instead of
    // being overlooked.
    while (current && start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string piece = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const ConstExpressionHandle resolved = resolveTemporary(data, current.get());
        if (!resolved)
            return {};
        current = pathStep(resolved.get(), piece);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // The last step's result is not resolved, so it may itself be a temporary.
    return current;
}

} // namespace mdlrt
