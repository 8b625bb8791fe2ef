#pragma once
// Header-only helpers over the runtime's interfaces: reading values as plain C++ values,
// annotation blocks, definitions (making calls and instances) and the arguments of calls and
// instances.

#include "mi/MdlElements.h"

#include <cstring>
#include <string>

namespace mi::neuraylib {

// 0 read; -1 null value or a value of another kind.
inline Sint32 get_value(const IValue* value, bool& result)
{
    base::Handle<const IValue_bool> v(value ? value->get_interface<IValue_bool>() : nullptr);
    if (!v)
        return -1;
    result = v->get_value();
    return 0;
}

inline Sint32 get_value(const IValue* value, Sint32& result)
{
    base::Handle<const IValue_int> v(value ? value->get_interface<IValue_int>() : nullptr);
    if (!v)
        return -1;
    result = v->get_value();
    return 0;
}

inline Sint32 get_value(const IValue* value, Float32& result)
{
    base::Handle<const IValue_float> v(value ? value->get_interface<IValue_float>() : nullptr);
    if (!v)
        return -1;
    result = v->get_value();
    return 0;
}

inline Sint32 get_value(const IValue* value, Float64& result)
{
    base::Handle<const IValue_double> v(value ? value->get_interface<IValue_double>() : nullptr);
    if (!v)
        return -1;
    result = v->get_value();
    return 0;
}

// The enumerator name of an enum, the text of a string, the DB name of a resource (tried in
// this order). The text lives as long as the value.
inline Sint32 get_value(const IValue* value, const char*& result)
{
    if (!value)
        return -1;
    if (base::Handle<const IValue_enum> e(value->get_interface<IValue_enum>()); e) {
        result = e->get_name();
        return 0;
    }
    if (base::Handle<const IValue_string> s(value->get_interface<IValue_string>()); s) {
        result = s->get_value();
        return 0;
    }
    if (base::Handle<const IValue_resource> r(value->get_interface<IValue_resource>()); r) {
        result = r->get_value();
        return 0;
    }
    return -1;
}

class Annotation_wrapper {
public:
    explicit Annotation_wrapper(const IAnnotation_block* block) : m_block(base::make_handle_dup(block)) {}

    Size get_annotation_count() const { return m_block ? m_block->get_size() : 0; }
    const IAnnotation* get_annotation(Size index) const { return m_block ? m_block->get_annotation(index) : nullptr; }
    // The text lives as long as the block.
    const char* get_annotation_name(Size index) const
    {
        base::Handle<const IAnnotation> annotation(get_annotation(index));
        return annotation ? annotation->get_name() : nullptr;
    }
    // Index of the first annotation of that name from `offset` on, -1 when none.
    Sint32 get_annotation_index(const char* name, Size offset = 0) const
    {
        for (Size i = offset; name && i < get_annotation_count(); ++i) {
            const char* current = get_annotation_name(i);
            if (current && std::strcmp(current, name) == 0)
                return static_cast<Sint32>(i);
        }
        return -1;
    }
    Size get_annotation_param_count(Size index) const
    {
        base::Handle<const IExpression_list> arguments(argumentsOf(index));
        return arguments ? arguments->get_size() : 0;
    }
    const char* get_annotation_param_name(Size index, Size parameter) const
    {
        base::Handle<const IExpression_list> arguments(argumentsOf(index));
        return arguments ? arguments->get_name(parameter) : nullptr;
    }
    // The argument's value; null unless it is a constant.
    const IValue* get_annotation_param_value(Size index, Size parameter) const
    {
        base::Handle<const IExpression_list> arguments(argumentsOf(index));
        base::Handle<const IExpression_constant> constant(
            arguments ? arguments->get_expression<IExpression_constant>(parameter) : nullptr);
        return constant ? constant->get_value() : nullptr;
    }
    // 0 read; -1 no such annotation or parameter, or not a constant; -2 a value of another kind.
    template <class T>
    Sint32 get_annotation_param_value(Size index, Size parameter, T& result) const
    {
        base::Handle<const IValue> value(get_annotation_param_value(index, parameter));
        if (!value)
            return -1;
        return get_value(value.get(), result) == 0 ? 0 : -2;
    }

private:
    const IExpression_list* argumentsOf(Size index) const
    {
        base::Handle<const IAnnotation> annotation(get_annotation(index));
        return annotation ? annotation->get_arguments() : nullptr;
    }
    base::Handle<const IAnnotation_block> m_block;
};

// A function or material definition by DB name.
class Definition_wrapper {
public:
    Definition_wrapper(ITransaction* transaction, const char* name, IMdl_factory* factory)
        : m_transaction(base::make_handle_dup(transaction)), m_factory(base::make_handle_dup(factory))
    {
        if (transaction && name)
            m_definition = base::Handle<const IDefinition_base>(transaction->access<IDefinition_base>(name));
    }

    bool is_valid() const { return m_definition.is_valid_interface(); }
    // 30 function definition, 32 material definition; 0 when not valid.
    Sint32 get_element_type() const { return m_definition ? m_definition->get_element_type() : 0; }
    const char* get_mdl_definition() const { return m_definition ? m_definition->get_mdl_name() : nullptr; }
    const char* get_module() const { return m_definition ? m_definition->get_module() : nullptr; }
    bool is_exported() const { return m_definition && m_definition->is_exported(); }
    Size get_parameter_count() const { return m_definition ? m_definition->get_parameter_count() : 0; }
    const char* get_parameter_name(Size index) const
    {
        return m_definition ? m_definition->get_parameter_name(index) : nullptr;
    }
    Sint32 get_parameter_index(const char* name) const { return m_definition ? m_definition->get_parameter_index(name) : -1; }
    const IType_list* get_parameter_types() const { return m_definition ? m_definition->get_parameter_types() : nullptr; }
    const IType* get_return_type() const { return m_definition ? m_definition->get_return_type() : nullptr; }
    const IExpression_list* get_defaults() const { return m_definition ? m_definition->get_defaults() : nullptr; }
    const IAnnotation_block* get_annotations() const { return m_definition ? m_definition->get_annotations() : nullptr; }
    const IAnnotation_list* get_parameter_annotations() const
    {
        return m_definition ? m_definition->get_parameter_annotations() : nullptr;
    }
    // A new function call or material instance (not stored). Null arguments: the defaults.
    // The array constructor takes its elements as arguments named "0", "1", ...
    IScene_element* create_instance(const IExpression_list* arguments = nullptr, Sint32* errors = nullptr) const
    {
        if (!m_definition) {
            if (errors)
                *errors = -1;
            return nullptr;
        }
        if (base::Handle<const IFunction_definition> f(m_definition->get_interface<IFunction_definition>()); f)
            return f->create_function_call(arguments, errors);
        base::Handle<const IMaterial_definition> m(m_definition->get_interface<IMaterial_definition>());
        return m->create_material_instance(arguments, errors);
    }

private:
    base::Handle<ITransaction> m_transaction;
    base::Handle<IMdl_factory> m_factory;
    base::Handle<const IDefinition_base> m_definition;
};

// A function call or material instance by DB name; read access until the first non-const
// use, which switches to edit access (the changes are kept when the transaction commits).
class Argument_editor {
public:
    Argument_editor(ITransaction* transaction, const char* name, IMdl_factory* factory, bool intentToEdit = false)
        : m_transaction(base::make_handle_dup(transaction)), m_factory(base::make_handle_dup(factory)),
          m_name(name ? name : "")
    {
        if (!transaction || !name)
            return;
        if (intentToEdit)
            m_edit = base::Handle<ICall_base>(transaction->edit<ICall_base>(name));
        else
            m_access = base::Handle<const ICall_base>(transaction->access<ICall_base>(name));
    }

    bool is_valid() const { return call() != nullptr; }
    // 31 function call, 33 material instance; 0 when not valid.
    Sint32 get_element_type() const { return call() ? call()->get_element_type() : 0; }
    // DB name of the definition.
    const char* get_definition() const
    {
        if (!call())
            return nullptr;
        if (base::Handle<const IFunction_call> f(call()->get_interface<IFunction_call>()); f)
            return f->get_function_definition();
        base::Handle<const IMaterial_instance> m(call()->get_interface<IMaterial_instance>());
        return m ? m->get_material_definition() : nullptr;
    }
    Size get_parameter_count() const { return call() ? call()->get_parameter_count() : 0; }
    const char* get_parameter_name(Size index) const { return call() ? call()->get_parameter_name(index) : nullptr; }
    Sint32 get_parameter_index(const char* name) const { return call() ? call()->get_parameter_index(name) : -1; }
    const IType_list* get_parameter_types() const { return call() ? call()->get_parameter_types() : nullptr; }
    const IType* get_return_type() const { return call() ? call()->get_return_type() : nullptr; }
    const IExpression_list* get_arguments() const { return call() ? call()->get_arguments() : nullptr; }

    const IScene_element* get_scene_element() const
    {
        const ICall_base* c = call();
        if (c)
            c->retain();
        return c;
    }
    IScene_element* get_scene_element()
    {
        switchToEdit();
        if (m_edit)
            m_edit->retain();
        return m_edit.get();
    }
    // As ICall_base::set_argument; -1 also when the element is not valid.
    Sint32 set_argument(const char* name, const IExpression* argument)
    {
        switchToEdit();
        return m_edit ? m_edit->set_argument(name, argument) : -1;
    }
    // The runtime offers no evaluator of "enable_if" conditions: every parameter is enabled.
    bool is_parameter_enabled(Size index, const base::IInterface* /*evaluator*/ = nullptr) const
    {
        return index < get_parameter_count();
    }

private:
    const ICall_base* call() const { return m_edit ? m_edit.get() : m_access.get(); }
    void switchToEdit()
    {
        if (m_edit || !m_access || !m_transaction)
            return;
        m_access.reset();
        m_edit = base::Handle<ICall_base>(m_transaction->edit<ICall_base>(m_name.c_str()));
    }

    base::Handle<ITransaction> m_transaction;
    base::Handle<IMdl_factory> m_factory;
    std::string m_name;
    base::Handle<const ICall_base> m_access;
    base::Handle<ICall_base> m_edit;
};

} // namespace mi::neuraylib
