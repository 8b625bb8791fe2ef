/*
 * Turns the data of loaded modules and their definitions into the database elements behind the
 * neuray interfaces: modules, function and material definitions, and calls or instances of them.
 * Definitions and calls share one constant DefinitionData by shared pointer, and the lists they
 * hand out read from it or are made on demand. Creating a call runs from a definition through
 * createCall to makeCall, which binds template types, checks the named arguments and clones them
 * into a list in parameter order. Overload search takes the same binding step, then adds up
 * conversion costs to order the matches. At the end, definitionData and moduleData lead back from
 * an element to the data it holds.
 */
#include "platform/mdl_runtime/src/database/ModuleElements.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include "platform/mdl_runtime/src/GenericData.h"
#include "platform/mdl_runtime/src/compilation/MaterialCompiler.h"

#include "platform/mdl_runtime/src/types/NameSlots.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

namespace mdlrt {
namespace {

// Scans from the front, so the first of two equal names wins. The null test sits in the loop
// condition: a null name falls straight through to -1.
Sint32 parameterIndex(const DefinitionData& data, const char* name)
{
    for (Size i = 0; name && i < data.parameters.size(); ++i)
        if (data.parameters[i].name == name)
            return static_cast<Sint32>(i);
    return -1;
}

// The parameter each argument names, -1 for a name none has. A long call of a long definition
// finds them through a table of the parameter names: a scan for each argument would take
// quadratic time (every parameter of a definition of 100,000 given).
std::vector<Sint32> argumentParameters(const DefinitionData& data, const nl::IExpression_list& arguments)
{
    const Size count = arguments.get_size();
    std::vector<Sint32> indices(count, -1);
    // Both counts must reach the threshold before a table is built: with either one short, the
    // nested scan stays linear in the other.
    if (count < NameSlots::IndexedFrom || data.parameters.size() < NameSlots::IndexedFrom) {
        for (Size i = 0; i < count; ++i)
            indices[i] = parameterIndex(data, arguments.get_name(i));
        return indices;
    }
    // The views point into data.parameters, which must stay unchanged while the table is searched.
    const auto nameOf = [&data](std::size_t i) { return std::string_view(data.parameters[i].name); };
    NameSlots slots;
    slots.assignAll(data.parameters.size(), nameOf);
    // An argument with a null name is not looked up and keeps the -1 of the fill, the same answer
    // parameterIndex gives on the short path.
    for (Size i = 0; i < count; ++i)
        if (const char* name = arguments.get_name(i))
            indices[i] = slots.find(name, nameOf);
    return indices;
}

// A deferred-size array parameter takes arrays of any size of its element type.
bool typeFits(const nl::IType* parameter, const nl::IType* argument)
{
    // Aliases come off both sides, so a named or uniform alias of a type fits the type itself. The
    // uniform and varying rules are therefore not judged here; checkArgument does that on the
    // types as given.
    TypeHandle p = types::skipAliases(parameter);
    TypeHandle a = types::skipAliases(argument);
    if (types::compare(p.get(), a.get()) == 0)
        return true;
    if (!p || !a || p->get_kind() != nl::IType::TK_ARRAY || a->get_kind() != nl::IType::TK_ARRAY)
        return false;
    Handle<const nl::IType_array> pa(p->get_interface<nl::IType_array>());
    Handle<const nl::IType_array> aa(a->get_interface<nl::IType_array>());
    // Element types must be equal; no conversion is tried. A parameter float[] takes float[3] and
    // float[7] but not int[3], while a parameter float[3] refuses float[4], since the sizes
    // already differed in the comparison above and the parameter is immediate-sized.
    return !pa->is_immediate_sized()
           && types::compare(types::skipAliases(TypeHandle(pa->get_element_type()).get()).get(),
                             types::skipAliases(TypeHandle(aa->get_element_type()).get()).get()) == 0;
}

// set_argument's checks of one argument against its parameter.
Sint32 checkArgument(const ParameterDecl& parameter, const nl::IExpression* argument)
{
    // The order of the tests decides which code is told when several apply: null (-1), kind of
    // expression (-6), type (-3), then uniformity (-5). The type is asked of the argument only
    // once it is known to exist.
    if (!argument)
        return -1;
    // Parameter references, temporaries and direct calls belong to bodies and compiled materials;
    // a call's argument is a constant or names another call.
    if (argument->get_kind() != nl::IExpression::EK_CONSTANT && argument->get_kind() != nl::IExpression::EK_CALL)
        return -6;
    TypeHandle argumentType(argument->get_type());
    if (!typeFits(parameter.type.get(), argumentType.get()))
        return -3;
    // The modifiers are read with the aliases still on, as skipping them would lose the
    // qualifiers. An argument counts as a conflict only when it is marked varying: for a uniform
    // float parameter, varying float gives -5 and plain float passes.
    if ((parameter.type->get_all_type_modifiers() & nl::IType::MK_UNIFORM)
        && (argumentType->get_all_type_modifiers() & nl::IType::MK_VARYING))
        return -5;
    return 0;
}

// Whether the type is "<0>[]", the array operand of a template definition.
bool isTemplateArray(const nl::IType* type)
{
    const TypeHandle t = types::skipAliases(type);
    if (!t || t->get_kind() != nl::IType::TK_ARRAY)
        return false;
    // A borrowed pointer that t keeps alive; the cast relies on the kind test just before.
    const auto* array = static_cast<const nl::IType_array*>(t.get());
    return !array->is_immediate_sized() && types::isTemplateType(TypeHandle(array->get_element_type()).get());
}

// The type with "<0>" bound; modifiers stay.
TypeHandle bindTemplate(const TypeHandle& type, const TypeHandle& bound)
{
    // Checks run from the bare "<0>" to the wrapped forms, and a type that matches none comes back
    // as the same handle, so parameters outside the template keep their type.
    if (types::isTemplateType(type.get()))
        return bound;
    // The type's own kind is tested first because isTemplateArray looks through aliases. Without
    // that test, an alias "uniform <0>[]" would be answered here as a plain array and lose its
    // modifier.
    if (type->get_kind() == nl::IType::TK_ARRAY && isTemplateArray(type.get()))
        return types::deferredArrayType(bound.get(), "");
    // A modified alias is taken apart, its inner type bound by recursion, and the same modifiers
    // put back: with "<0>" bound to float, "uniform <0>[]" becomes "uniform float[]".
    if (type->get_kind() == nl::IType::TK_ALIAS && type->get_all_type_modifiers() != 0) {
        const TypeHandle inner(static_cast<const nl::IType_alias*>(type.get())->get_aliased_type());
        return types::aliasType(bindTemplate(inner, bound).get(), type->get_all_type_modifiers());
    }
    return type;
}

// The array constructor's parameters are its elements "0", "1", ...: one definition per call.
std::shared_ptr<const DefinitionData> arrayConstructorFor(const DefinitionData& constructor,
                                                          const nl::IExpression_list* arguments, Sint32& error)
{
    // With no arguments there is no element type to take, so a null or empty list is refused with
    // -3. The code also guards the loop below, which would otherwise read through a null list.
    error = arguments && arguments->get_size() > 0 ? 0 : -3;
    TypeHandle element;
    for (Size i = 0; !error && i < arguments->get_size(); ++i) {
        // Names must be the positions in order, not just the right set: "0", "2", "1" fails at the
        // second argument with -1.
        if (std::to_string(i) != arguments->get_name(i)) {
            error = -1;
            break;
        }
        // The first argument sets the element type, without its aliases and their modifiers, and
        // the rest must equal it. Nothing is converted, so an int followed by a float gives -2,
        // which also ends the loop through its condition.
        TypeHandle type = types::skipAliases(TypeHandle(ConstExpressionHandle(arguments->get_expression(i))->get_type()).get());
        if (!element)
            element = type;
        else if (types::compare(element.get(), type.get()) != 0)
            error = -2;
    }
    if (error)
        return {};
    // The constructor's data is shared and constant, so the changes go into a copy. The copy keeps
    // the DB name and semantic, by which the call still refers to the one constructor in the
    // database.
    auto data = std::make_shared<DefinitionData>(constructor);
    data->parameters.clear();
    for (Size i = 0; i < arguments->get_size(); ++i)
        data->parameters.push_back({std::to_string(i), element, {}, {}});
    // Three float arguments give parameters "0", "1" and "2" of type float and the return type
    // float[3].
    data->returnType = types::arrayType(element.get(), arguments->get_size());
    return data;
}

// Template definitions take the types of their arguments: every "<0>" parameter binds the
// same type, every "<0>[]" parameter arrays of it, and the call carries the bound types
// (its set_argument checks against them). Other definitions come back unchanged.
// `error` as create_function_call tells it.
std::shared_ptr<const DefinitionData> specialised(std::shared_ptr<const DefinitionData> definition,
                                                  const nl::IExpression_list* arguments, Sint32& error)
{
    error = 0;
    if (definition->semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR)
        return arrayConstructorFor(*definition, arguments, error);
    // A template return type alone is enough to need a binding, even when no parameter is a
    // template.
    bool templated = types::isTemplateType(definition->returnType.get());
    TypeHandle bound;
    for (const ParameterDecl& parameter : definition->parameters) {
        const bool array = isTemplateArray(parameter.type.get());
        if (!array && !types::isTemplateType(parameter.type.get()))
            continue;
        templated = true;
        // A template parameter left out does not bind anything, not even through its default;
        // another argument may still settle the type.
        ConstExpressionHandle given(arguments ? arguments->get_expression(parameter.name.c_str()) : nullptr);
        if (!given)
            continue;
        TypeHandle type = types::skipAliases(TypeHandle(given->get_type()).get());
        if (array) {
            if (!type || type->get_kind() != nl::IType::TK_ARRAY) {
                error = -2;
                return {};
            }
            // From here on both forms compare alike: for "<0>[]" the element of the given array
            // stands for "<0>", so an argument of type float[4] binds float.
            type = types::skipAliases(TypeHandle(static_cast<const nl::IType_array*>(type.get())->get_element_type()).get());
        }
        // The arguments must agree exactly. With two "<0>" parameters, float for one and int for
        // the other give -2 rather than a conversion to float.
        if (bound && types::compare(bound.get(), type.get()) != 0) {
            error = -2;
            return {};
        }
        bound = type;
    }
    // The common case hands back the very same pointer, so calls of ordinary definitions share the
    // definition's data instead of copying it.
    if (!templated)
        return definition;
    // A template for which no argument gave a type cannot be completed, and the call would have no
    // type to check later arguments against.
    if (!bound) {
        error = -3;
        return {};
    }
    auto data = std::make_shared<DefinitionData>(*definition);
    for (ParameterDecl& parameter : data->parameters)
        parameter.type = bindTemplate(parameter.type, bound);
    data->returnType = bindTemplate(data->returnType, bound);
    return data;
}

// A definition's parameters by name, for the lists that read one part of each from the
// definition itself. Long lists are found by name through an index made at the first search.
class ParameterNames {
public:
    // Shares ownership of the data, so a list that a caller still holds stays readable after the
    // element that answered it is gone.
    explicit ParameterNames(std::shared_ptr<const DefinitionData> data) : m_data(std::move(data)) {}

    Size size() const { return m_data->parameters.size(); }
    const ParameterDecl* at(Size index) const { return index < size() ? &m_data->parameters[index] : nullptr; }
    const char* nameAt(Size index) const { return index < size() ? m_data->parameters[index].name.c_str() : nullptr; }
    Sint32 indexOf(const char* name) const
    {
        if (!name)
            return -1;
        if (size() < NameSlots::IndexedFrom)
            return parameterIndex(*m_data, name);
        const auto nameOf = [this](std::size_t i) { return std::string_view(m_data->parameters[i].name); };
        // A list may be asked from several threads at once. The first search builds the index
        // while others wait, and after that it is only read. The members are mutable because the
        // searches are const.
        std::call_once(m_indexed, [&] { m_slots.assignAll(size(), nameOf); });
        return m_slots.find(name, nameOf);
    }

private:
    std::shared_ptr<const DefinitionData> m_data;
    mutable std::once_flag m_indexed;
    mutable NameSlots m_slots;
};

// The parameters' types, which definitions and calls answer alike, read from the definition:
// a list of copies made each name again (a constructor of 100,000 fields, 100,000 entries).
// Answered as a const list, it takes no change.
class ParameterTypes final : public mi::base::Interface_implement<nl::IType_list> {
public:
    explicit ParameterTypes(std::shared_ptr<const DefinitionData> data) : m_parameters(std::move(data)) {}
    Size get_size() const override { return m_parameters.size(); }
    Sint32 get_index(const char* name) const override { return m_parameters.indexOf(name); }
    const char* get_name(Size index) const override { return m_parameters.nameAt(index); }
    const nl::IType* get_type(Size index) const override
    {
        const ParameterDecl* parameter = m_parameters.at(index);
        // Getters of these interfaces pass one reference to the caller, so the type is retained
        // before it is returned; the parameter keeps its own.
        return parameter ? retained(parameter->type.get()) : nullptr;
    }
    const nl::IType* get_type(const char* name) const override
    {
        const Sint32 index = m_parameters.indexOf(name);
        return index < 0 ? nullptr : get_type(Size(index));
    }
    Sint32 set_type(const char*, const nl::IType*) override { return -1; }
    Sint32 add_type(const char*, const nl::IType*) override { return -1; }

private:
    ParameterNames m_parameters;
};

// The defaults of a definition whose every parameter has one, read from it as its types are.
class ParameterDefaults final : public mi::base::Interface_implement<nl::IExpression_list> {
public:
    // Needs a default on each parameter, which makeDefaults checks before choosing this class.
    // Size, names and positions are those of the parameters themselves, so one without a default
    // would show up as an entry with a null expression.
    explicit ParameterDefaults(std::shared_ptr<const DefinitionData> data) : m_parameters(std::move(data)) {}
    Size get_size() const override { return m_parameters.size(); }
    Sint32 get_index(const char* name) const override { return m_parameters.indexOf(name); }
    const char* get_name(Size index) const override { return m_parameters.nameAt(index); }
    const nl::IExpression* get_expression(Size index) const override
    {
        const ParameterDecl* parameter = m_parameters.at(index);
        return parameter ? retained(parameter->defaultValue.get()) : nullptr;
    }
    const nl::IExpression* get_expression(const char* name) const override
    {
        const Sint32 index = m_parameters.indexOf(name);
        return index < 0 ? nullptr : get_expression(Size(index));
    }
    Sint32 set_expression(Size, const nl::IExpression*) override { return -1; }
    Sint32 set_expression(const char*, const nl::IExpression*) override { return -1; }
    Sint32 add_expression(const char*, const nl::IExpression*) override { return -1; }

private:
    ParameterNames m_parameters;
};

// One part of a definition's parameters (its default, its annotations) by parameter name, from
// the parameters that have it. The definitions where none has it (a struct's selectors, one per
// field) share one empty list per part: the lists are answered read-only. The shared ones are
// never released: an element may be first asked while a program's static objects go at its exit.
template <class Part, class List, class Add>
mi::base::Handle<List> byParameter(const DefinitionData& data, Part ParameterDecl::*part, mi::base::Handle<List> (*make)(), Add add)
{
    const auto has = [part](const ParameterDecl& p) { return bool(p.*part); };
    // True for an empty parameter list as well, so definitions without parameters get the shared
    // list too.
    if (std::none_of(data.parameters.begin(), data.parameters.end(), has)) {
        // One such list exists per instantiation of this template. Extracting the handle leaves
        // its reference with the static pointer, and the language makes the first initialisation
        // happen once even when threads race for it.
        static List* const none = make().extract();
        // The caller gets a reference of its own; releasing it leaves the one held by the static
        // pointer in place.
        return make_handle_dup(none);
    }
    // Positions count just the parameters that have the part. With parameters a, b and c and a
    // default on c alone, c is entry 0 here, though it is parameter 2, so readers must look up by
    // name and not by parameter index.
    mi::base::Handle<List> list = make();
    for (const ParameterDecl& p : data.parameters)
        if (has(p))
            add(*list, p.name.c_str(), (p.*part).get());
    return list;
}

ExpressionListHandle makeDefaults(const std::shared_ptr<const DefinitionData>& data)
{
    // The test for an empty list is needed because all_of is true of no elements; without it each
    // definition with no parameters would allocate a list of its own.
    if (!data->parameters.empty() && std::all_of(data->parameters.begin(), data->parameters.end(),
                                                  [](const ParameterDecl& p) { return bool(p.defaultValue); }))
        return ExpressionListHandle(new ParameterDefaults(data));
    return byParameter(*data, &ParameterDecl::defaultValue, &expressions::makeList,
                       [](nl::IExpression_list& list, const char* name, const nl::IExpression* e) { list.add_expression(name, e); });
}

AnnotationListHandle makeParameterAnnotations(const DefinitionData& data)
{
    return byParameter(data, &ParameterDecl::annotations, &expressions::makeAnnotationList,
                       [](nl::IAnnotation_list& list, const char* name, const nl::IAnnotation_block* block) {
                           list.add_annotation_block(name, block);
                       });
}

// A list of an element's, made when it is first asked for: most are never asked for (a
// module's load stores a definition per name, an export a call per node), and each made at
// once was two allocations more per element. A committed element is read from any thread:
// threads that ask first at once each make one, and all answer the one that was set first.
template <class List>
class LazyList {
public:
    LazyList() = default;
    // The pointer owns one reference, so a copied holder would release it twice.
    LazyList(const LazyList&) = delete;
    LazyList& operator=(const LazyList&) = delete;
    ~LazyList()
    {
        if (List* list = m_list.load(std::memory_order_acquire))
            list->release();
    }

    // One reference for the caller.
    template <class Make>
    const List* get(const Make& make) const
    {
        // Acquire pairs with the release of the exchange below: a thread that sees the pointer
        // also sees the finished list behind it.
        List* list = m_list.load(std::memory_order_acquire);
        if (!list) {
            mi::base::Handle<List> made = make();
            // On success the handle's reference passes to m_list through extract. On failure the
            // exchange has written the winner's pointer into list, and the list made here is
            // released with its handle. If two threads both make one, both return the first that
            // was set.
            if (m_list.compare_exchange_strong(list, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
                list = made.extract();
        }
        // Added on top of the reference m_list keeps, so the caller's release cannot destroy the
        // cached list.
        list->retain();
        return list;
    }

private:
    mutable std::atomic<List*> m_list{nullptr};
};

// What definitionData() finds behind definitions and calls.
class DefinitionHolder {
public:
    // A base without template parameters, so that one dynamic_cast finds the definition behind
    // functions, materials, calls and instances alike, whichever interface they implement.
    virtual ~DefinitionHolder() = default;
    virtual std::shared_ptr<const DefinitionData> heldDefinition() const = 0;
};

// Parameter access shared by definitions and calls.
template <class I>
class WithParameters : public Element<I>, public DefinitionHolder {
public:
    explicit WithParameters(std::shared_ptr<const DefinitionData> definition)
        : m_definition(std::move(definition)) {}
    std::shared_ptr<const DefinitionData> heldDefinition() const override { return m_definition; }
    Size get_parameter_count() const override { return m_definition->parameters.size(); }
    const char* get_parameter_name(Size index) const override
    {
        return index < m_definition->parameters.size() ? m_definition->parameters[index].name.c_str() : nullptr;
    }
    Sint32 get_parameter_index(const char* name) const override { return parameterIndex(*m_definition, name); }
    // A short list is made at each question, as cheap as a look-up, and goes with its last
    // reference: kept, a description of a struct's 100,000 selectors held one for each to the
    // end. A long one is kept for the index its searches by name build.
    const nl::IType_list* get_parameter_types() const override
    {
        const auto make = [this] { return TypeListHandle(new ParameterTypes(m_definition)); };
        // The short list leaves with its only reference in the caller's hands; the long one stays
        // in m_types as well and is shared by later questions.
        return m_definition->parameters.size() < NameSlots::IndexedFrom ? make().extract() : m_types.get(make);
    }
    const nl::IType* get_return_type() const override { return retained(m_definition->returnType.get()); }

protected:
    std::shared_ptr<const DefinitionData> m_definition;

private:
    // The kept list holds the definition data and not this element, so the two do not keep each
    // other alive.
    LazyList<nl::IType_list> m_types;
};

// Common part of function calls and material instances. The argument list runs parallel to the
// definition's parameters, one entry each in the same order, which lets set_argument use a
// parameter index as a list index. The definition held is the one with template types already
// bound. Derived names the final class, so that a clone is of the same class as its source.
template <class I, class Derived>
class CallElement : public WithParameters<I> {
public:
    // The list is kept as handed over, not copied, so the caller must give up a list that nothing
    // else edits; makeCall and cloneElement both pass fresh ones.
    CallElement(std::shared_ptr<const DefinitionData> definition, ExpressionListHandle arguments, bool immutable)
        : WithParameters<I>(std::move(definition)), m_arguments(std::move(arguments)), m_immutable(immutable) {}

    nl::Element_type elementType() const override
    {
        return this->m_definition->isMaterial ? nl::ELEMENT_TYPE_MATERIAL_INSTANCE : nl::ELEMENT_TYPE_FUNCTION_CALL;
    }
    InterfaceHandle cloneElement() const override
    {
        // A clone gets its own copy of the arguments and is always open to change, even when its
        // source is immutable: cloning is how an edited variant of a fixed call comes about.
        return InterfaceHandle(static_cast<I*>(new Derived(this->m_definition, expressions::clone(m_arguments.get()), false)));
    }
    TypeHandle callResultType() const override { return this->m_definition->returnType; }

    const nl::IExpression_list* get_arguments() const override { return retained<nl::IExpression_list>(m_arguments.get()); }
    Sint32 set_argument(Size index, const nl::IExpression* argument) override
    {
        if (!argument)
            return -1;
        if (index >= this->m_definition->parameters.size())
            return -2;
        // Tested after the index, so a bad index on an immutable call is told as -2, not -4.
        if (m_immutable)
            return -4;
        // The parameter types are those bound when the call was made: a template call created with
        // float arguments refuses an int here with -3.
        if (Sint32 check = checkArgument(this->m_definition->parameters[index], argument))
            return check;
        return m_arguments->set_expression(index, argument);
    }
    Sint32 set_argument(const char* name, const nl::IExpression* argument) override
    {
        if (!name || !argument)
            return -1;
        const Sint32 index = parameterIndex(*this->m_definition, name);
        // The index form repeats the null test and makes the remaining checks, so both forms
        // answer the same codes.
        return index < 0 ? -2 : set_argument(static_cast<Size>(index), argument);
    }

private:
    ExpressionListHandle m_arguments;
    bool m_immutable;
};

class FunctionCall final : public CallElement<nl::IFunction_call, FunctionCall> {
public:
    using CallElement::CallElement;
    // Also for a bound template or array constructor this is the name of the definition in the
    // database, because specialised copies the name along with the rest.
    const char* get_function_definition() const override { return m_definition->dbName.c_str(); }
    const char* get_mdl_function_definition() const override { return m_definition->mdlName().data(); }
};

class MaterialInstance final : public CallElement<nl::IMaterial_instance, MaterialInstance> {
public:
    using CallElement::CallElement;
    const char* get_material_definition() const override { return m_definition->dbName.c_str(); }
    const char* get_mdl_material_definition() const override { return m_definition->mdlName().data(); }
    nl::ICompiled_material* create_compiled_material(mi::Uint32 flags, nl::IMdl_execution_context* context) const override
    {
        // get_arguments returns a retained list; the handle takes over that reference and releases
        // it after the compilation.
        const mi::base::Handle<const nl::IExpression_list> arguments(get_arguments());
        return compileMaterialInstance(m_definition, arguments.get(), flags, context);
    }
};

template <class I>
class DefinitionElement : public WithParameters<I> {
public:
    explicit DefinitionElement(std::shared_ptr<const DefinitionData> definition)
        : WithParameters<I>(std::move(definition)) {}
    nl::Element_type elementType() const override
    {
        return this->m_definition->isMaterial ? nl::ELEMENT_TYPE_MATERIAL_DEFINITION
                                              : nl::ELEMENT_TYPE_FUNCTION_DEFINITION;
    }
    // Definitions belong to their module: they are neither copied nor edited.
    InterfaceHandle cloneElement() const override { return {}; }
    const char* get_module() const override { return this->m_definition->moduleDbName.c_str(); }
    const char* get_mdl_name() const override { return this->m_definition->mdlName().data(); }
    bool is_exported() const override { return this->m_definition->exported; }
    const nl::IExpression_list* get_defaults() const override
    {
        // The shared pointer itself is passed, since the resulting list may go on reading the
        // data. The annotation list below is filled at once and needs just a reference to it.
        return m_defaults.get([this] { return makeDefaults(this->m_definition); });
    }
    const nl::IAnnotation_block* get_annotations() const override
    {
        return retained(this->m_definition->annotations.get());
    }
    const nl::IAnnotation_list* get_parameter_annotations() const override
    {
        return m_annotations.get([this] { return makeParameterAnnotations(*this->m_definition); });
    }

protected:
    template <class Call>
    Call* createCall(const nl::IExpression_list* arguments, Sint32* errors) const
    {
        // makeCall picks function call or material instance by isMaterial, the same flag by which
        // makeDefinition picked the class of this definition, so the interface asked for is there.
        // get_interface adds the caller's reference before the local handle drops its own.
        InterfaceHandle call = makeCall(this->m_definition, arguments, errors);
        return call ? call->get_interface<Call>() : nullptr;
    }

private:
    LazyList<nl::IExpression_list> m_defaults;
    LazyList<nl::IAnnotation_list> m_annotations;
};

class FunctionDefinition final : public DefinitionElement<nl::IFunction_definition> {
public:
    using DefinitionElement::DefinitionElement;
    Semantics get_semantic() const override { return m_definition->semantic; }
    const nl::IAnnotation_block* get_return_annotations() const override
    {
        return retained(m_definition->returnAnnotations.get());
    }
    nl::IFunction_call* create_function_call(const nl::IExpression_list* arguments, Sint32* errors) const override
    {
        return createCall<nl::IFunction_call>(arguments, errors);
    }
};

class MaterialDefinition final : public DefinitionElement<nl::IMaterial_definition> {
public:
    using DefinitionElement::DefinitionElement;
    nl::IMaterial_instance* create_material_instance(const nl::IExpression_list* arguments, Sint32* errors) const override
    {
        return createCall<nl::IMaterial_instance>(arguments, errors);
    }
};

// Cuts at the first parenthesis: "mdl::m::f(float,int)" becomes "mdl::m::f". A name without one
// comes back whole, as find then answers npos.
std::string dbNameWithoutSignature(const std::string& dbName) { return dbName.substr(0, dbName.find('(')); }

// A module owns its ModuleData, while each definition in it is shared with that definition's own
// element. The type list is built once from the data in the constructor. The conversion rule for
// overloads is handed in as a function, so the module itself does not fix which conversions count.
class Module final : public Element<nl::IModule> {
public:
    Module(ModuleData data, ConversionCost cost)
        : m_data(std::move(data)), m_cost(std::move(cost)), m_types(expressions::makeTypeList())
    {
        for (const auto& [symbol, type] : m_data.types)
            m_types->add_type(symbol.c_str(), type.get());
    }
    nl::Element_type elementType() const override { return nl::ELEMENT_TYPE_MODULE; }
    InterfaceHandle cloneElement() const override { return {}; }
    const ModuleData& data() const { return m_data; }
    std::vector<std::string> ownedElements() const override
    {
        std::vector<std::string> names;
        // Functions first, then materials, each in the module's order.
        for (const auto* list : {&m_data.functions, &m_data.materials})
            for (const auto& definition : *list)
                names.push_back(definition->dbName);
        return names;
    }
    TypeHandle declaredType(const std::string& symbol) const override
    {
        for (const auto& [name, type] : m_data.types)
            if (name == symbol)
                return type;
        return {};
    }

    const char* get_filename() const override { return m_data.fileName.empty() ? nullptr : m_data.fileName.c_str(); }
    const char* get_mdl_name() const override { return m_data.mdlName.c_str(); }
    Size get_import_count() const override { return m_data.imports.size(); }
    const char* get_import(Size index) const override
    {
        return index < m_data.imports.size() ? m_data.imports[index].c_str() : nullptr;
    }
    const nl::IType_list* get_types() const override { return retained<nl::IType_list>(m_types.get()); }
    Size get_function_count() const override { return m_data.functions.size(); }
    const char* get_function(Size index) const override
    {
        return index < m_data.functions.size() ? m_data.functions[index]->dbName.c_str() : nullptr;
    }
    Size get_material_count() const override { return m_data.materials.size(); }
    const char* get_material(Size index) const override
    {
        return index < m_data.materials.size() ? m_data.materials[index]->dbName.c_str() : nullptr;
    }
    const nl::IAnnotation_block* get_annotations() const override { return retained(m_data.annotations.get()); }
    bool is_standard_module() const override { return m_data.standard; }

    // Expects the DB name without a signature. A null name gives null, whereas a name with no
    // fitting overload gives an empty array; the caller owns the array in either case.
    const mi::IArray* get_function_overloads(const char* name, const nl::IExpression_list* arguments) const override
    {
        if (!name)
            return nullptr;
        std::vector<std::pair<int, const std::string*>> matches;
        for (const auto& function : m_data.functions) {
            if (dbNameWithoutSignature(function->dbName) != name)
                continue;
            // Without arguments each overload of the name counts as a match of cost 0, so the
            // answer keeps the module's order.
            const int cost = arguments ? argumentCost(function, *arguments) : 0;
            if (cost >= 0)
                matches.emplace_back(cost, &function->dbName);
        }
        // Cheapest first, and the stable sort keeps the module's order among equals: costs 2, 0, 0
        // put the second overload first, the third next and the first last.
        std::stable_sort(matches.begin(), matches.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Handle<GenericDataFactory> factory(new GenericDataFactory());
        Handle<mi::IDynamic_array> result(factory->create<mi::IDynamic_array>("String[]"));
        for (const auto& match : matches) {
            Handle<mi::IString> text(factory->create<mi::IString>("String"));
            text->set_c_str(match.second->c_str());
            result->push_back(text.get());
        }
        return result.extract();
    }

private:
    // Total conversion cost of the named arguments; -1 when they do not fit the overload.
    int argumentCost(const std::shared_ptr<const DefinitionData>& definition, const nl::IExpression_list& arguments) const
    {
        Sint32 error = 0;
        // Templates are bound to these arguments before any cost is taken, as a cost against "<0>"
        // would say nothing. An overload whose template cannot be bound simply does not fit.
        const std::shared_ptr<const DefinitionData> bound = specialised(definition, &arguments, error);
        if (!bound)
            return -1;
        const DefinitionData& function = *bound;
        std::vector<bool> given(function.parameters.size(), false);
        int total = 0;
        const std::vector<Sint32> indices = argumentParameters(function, arguments);
        for (Size i = 0; i < arguments.get_size(); ++i) {
            const Sint32 index = indices[i];
            if (index < 0)
                return -1;
            ConstExpressionHandle argument(arguments.get_expression(i));
            // Costs add up over the arguments, and one that cannot be converted rules the overload
            // out. Under defaultConversionCost, an int and a float given to two float parameters
            // cost 1 + 0 = 1.
            const int cost = m_cost(TypeHandle(argument->get_type()).get(), function.parameters[index].type.get());
            if (cost < 0)
                return -1;
            given[index] = true;
            total += cost;
        }
        // Parameters not named by an argument must have a default, as makeCall would refuse the
        // call otherwise.
        for (Size i = 0; i < function.parameters.size(); ++i)
            if (!given[i] && !function.parameters[i].defaultValue)
                return -1;
        return total;
    }

    ModuleData m_data;
    ConversionCost m_cost;
    TypeListHandle m_types;
};

// The widening order of the scalar types; the distance between two ranks is the cost of the
// conversion. Kinds outside the order, such as bool, get -1 and fit only by equality.
int scalarRank(nl::IType::Kind kind)
{
    switch (kind) {
    case nl::IType::TK_INT: return 0;
    case nl::IType::TK_FLOAT: return 1;
    case nl::IType::TK_DOUBLE: return 2;
    default: return -1;
    }
}

} // namespace

// Cost 0 for a type that fits as it is, a positive number for a widening and -1 for no conversion.
// An int costs 1 to float and 2 to double; a float to int is refused, since conversions only go up
// the ranks.
int defaultConversionCost(const nl::IType* argument, const nl::IType* parameter)
{
    if (typeFits(parameter, argument))
        return 0;
    TypeHandle a = types::skipAliases(argument);
    TypeHandle p = types::skipAliases(parameter);
    if (!a || !p)
        return -1;
    // Vectors convert by their elements and must have the same size: int3 to float3 costs 1 like
    // int to float, and float2 to float3 is refused.
    if (a->get_kind() == nl::IType::TK_VECTOR && p->get_kind() == nl::IType::TK_VECTOR) {
        Handle<const nl::IType_vector> av(a->get_interface<nl::IType_vector>());
        Handle<const nl::IType_vector> pv(p->get_interface<nl::IType_vector>());
        if (av->get_size() != pv->get_size())
            return -1;
        return defaultConversionCost(TypeHandle(av->get_element_type()).get(), TypeHandle(pv->get_element_type()).get());
    }
    const int from = scalarRank(a->get_kind());
    const int to = scalarRank(p->get_kind());
    // A parameter kind without a rank gives to = -1, which can never exceed a valid from, so one
    // comparison covers that case too.
    return from >= 0 && to > from ? to - from : -1;
}

const std::vector<std::string>& standardModuleNames()
{
    static const std::vector<std::string> names = {"::std", "::limits", "::anno", "::state", "::math",
                                                   "::tex", "::df", "::scene", "::debug"};
    return names;
}

InterfaceHandle makeModule(ModuleData data, ConversionCost cost)
{
    return InterfaceHandle(static_cast<nl::IModule*>(new Module(std::move(data), std::move(cost))));
}

InterfaceHandle makeDefinition(std::shared_ptr<const DefinitionData> data)
{
    // Data without a return type makes no element; the methods and the template binding read that
    // type without testing it again.
    if (!data || !data->returnType)
        return {};
    if (data->isMaterial)
        return InterfaceHandle(static_cast<nl::IMaterial_definition*>(new MaterialDefinition(std::move(data))));
    return InterfaceHandle(static_cast<nl::IFunction_definition*>(new FunctionDefinition(std::move(data))));
}

// Builds a call with an argument for each parameter, given or default, or answers an empty handle
// with the reason in errors: -1 for no definition or an unknown argument name, -2 for a wrong
// type, -3 for a missing argument, -4 for varying given to uniform, -5 for an expression of the
// wrong kind.
InterfaceHandle makeCall(std::shared_ptr<const DefinitionData> definition, const nl::IExpression_list* arguments,
                         Sint32* errors, bool immutable)
{
    // The caller may pass no place for the code, so it is written only when there is one.
    auto fail = [errors](Sint32 code) {
        if (errors)
            *errors = code;
        return InterfaceHandle();
    };
    if (!definition)
        return fail(-1);
    Sint32 error = 0;
    // From here on definition means the bound copy for a template, and that copy is what the new
    // call keeps.
    definition = specialised(std::move(definition), arguments, error);
    if (!definition)
        return fail(error);
    // Unknown names are looked for before missing ones: a call that gives "b" where the definition
    // wants just "a" fails with -1, not -3.
    if (arguments)
        for (const Sint32 index : argumentParameters(*definition, *arguments))
            if (index < 0)
                return fail(-1);
    ExpressionListHandle list = expressions::makeList();
    for (const ParameterDecl& parameter : definition->parameters) {
        ConstExpressionHandle given(arguments ? arguments->get_expression(parameter.name.c_str()) : nullptr);
        if (!given && !parameter.defaultValue)
            return fail(-3);
        // Given expressions and defaults are both cloned, so that a change to the call's arguments
        // reaches neither the caller's list nor the definition that other calls share.
        ExpressionHandle argument = expressions::clone(given ? given.get() : parameter.defaultValue.get());
        if (given) {
            // set_argument's codes, told in create_function_call's terms.
            switch (checkArgument(parameter, argument.get())) {
            case 0: break;
            case -3: return fail(-2);
            case -5: return fail(-4);
            // Mainly -6, an argument that is neither a constant nor a call. Defaults do not pass
            // through these checks.
            default: return fail(-5);
            }
        }
        // Added in the definition's parameter order, whatever order the caller used; CallElement
        // depends on this when it takes a parameter index as a list index.
        list->add_expression(parameter.name.c_str(), argument.get());
    }
    if (errors)
        *errors = 0;
    if (definition->isMaterial)
        return InterfaceHandle(static_cast<nl::IMaterial_instance*>(new MaterialInstance(definition, list, immutable)));
    return InterfaceHandle(static_cast<nl::IFunction_call*>(new FunctionCall(definition, list, immutable)));
}

// For a call this is the data it was made with, so a template call answers its bound types and not
// "<0>". The result shares ownership and may outlive the element; an element that is neither
// definition nor call, such as a module, gives null.
std::shared_ptr<const DefinitionData> definitionData(const mi::base::IInterface* element)
{
    const auto* holder = dynamic_cast<const DefinitionHolder*>(asElement(element));
    return holder ? holder->heldDefinition() : nullptr;
}

// The pointer is borrowed from the module element and adds no reference, so the caller must keep
// the element alive while reading it.
const ModuleData* moduleData(const mi::base::IInterface* element)
{
    const auto* module = dynamic_cast<const Module*>(asElement(element));
    return module ? &module->data() : nullptr;
}

} // namespace mdlrt
