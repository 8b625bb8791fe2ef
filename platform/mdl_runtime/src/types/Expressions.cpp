/*
 * Implements the expression, list and annotation objects of the MDL interfaces, together with the
 * functions that build, deep-copy and compare them. The classes are private to this file, so other
 * code goes through the make functions, which turn a missing type or value into an empty handle.
 * Copying keeps track of the expressions already copied and comparison of the call pairs already
 * found equal, so arguments shared by several calls are handled once. Both records last for a
 * single top-level call.
 */
#include "platform/mdl_runtime/src/types/Expressions.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mdlrt {
namespace {

using mi::Sint32;
using mi::Size;
using mi::base::Handle;
using mi::base::make_handle_dup;

// Common part of the expression classes. The kind is fixed at compile time by K and the type at
// construction; there is no setter for either, so code that has read them can rely on them for the
// object's lifetime.
template <class I, nl::IExpression::Kind K>
class ExpressionBase : public mi::base::Interface_implement<I> {
public:
    explicit ExpressionBase(TypeHandle type) : m_type(std::move(type)) {}
    nl::IExpression::Kind get_kind() const override { return K; }
    const nl::IType* get_type() const override { return retained(m_type.get()); }
    // Borrowed access for derived classes, without the extra reference that get_type() hands out.
    const TypeHandle& type() const { return m_type; }

private:
    TypeHandle m_type;
};

// Takes its type from the value, so the two agree from the start, and set_value keeps it that way.
// The value must not be null; makeConstant checks that.
class ConstantExpression final : public ExpressionBase<nl::IExpression_constant, nl::IExpression::EK_CONSTANT> {
public:
    explicit ConstantExpression(ValueHandle value)
        : ExpressionBase(TypeHandle(value->get_type())), m_value(std::move(value)) {}
    const nl::IValue* get_value() const override { return retained<nl::IValue>(m_value.get()); }
    // Hands out the stored value itself, not a copy, so changes made through the pointer change
    // this expression.
    nl::IValue* get_value() override { return make_handle_dup(m_value.get()).extract(); }
    Sint32 set_value(nl::IValue* value) override
    {
        if (!value)
            return -1;
        // The new value must have the same type as the expression; otherwise -2 is returned and
        // the old value stays.
        if (types::compare(type().get(), TypeHandle(value->get_type()).get()) != 0)
            return -2;
        // The value is shared with the caller, not cloned.
        m_value = make_handle_dup(value);
        return 0;
    }

private:
    ValueHandle m_value;
};

// Refers to another call by name only. The name is not looked up here, and copying the expression
// does not copy the call it names.
class CallExpression final : public ExpressionBase<nl::IExpression_call, nl::IExpression::EK_CALL> {
public:
    CallExpression(TypeHandle type, std::string call) : ExpressionBase(std::move(type)), m_call(std::move(call)) {}
    const char* get_call() const override { return m_call.c_str(); }

private:
    std::string m_call;
};

// Shared by parameter and temporary references, which differ only in kind and in whether the index
// can be changed. The index is stored without a range check, since nothing here knows how many
// parameters or temporaries there are.
template <class I, nl::IExpression::Kind K>
class IndexExpression : public ExpressionBase<I, K> {
public:
    IndexExpression(TypeHandle type, Size index) : ExpressionBase<I, K>(std::move(type)), m_index(index) {}
    Size get_index() const override { return m_index; }

protected:
    Size m_index;
};

class ParameterExpression final
    : public IndexExpression<nl::IExpression_parameter, nl::IExpression::EK_PARAMETER> {
public:
    using IndexExpression::IndexExpression;
    void set_index(Size index) override { m_index = index; }
};

using TemporaryExpression = IndexExpression<nl::IExpression_temporary, nl::IExpression::EK_TEMPORARY>;

// Unlike CallExpression, it holds its arguments itself, which makes it the expression kind that
// nests. cloneExpression and ExpressionComparison treat it specially for that reason.
class DirectCallExpression final
    : public ExpressionBase<nl::IExpression_direct_call, nl::IExpression::EK_DIRECT_CALL> {
public:
    DirectCallExpression(TypeHandle type, std::string definition, ExpressionListHandle arguments)
        : ExpressionBase(std::move(type)), m_definition(std::move(definition)), m_arguments(std::move(arguments)) {}
    const char* get_definition() const override { return m_definition.c_str(); }
    const nl::IExpression_list* get_arguments() const override { return retained<nl::IExpression_list>(m_arguments.get()); }

private:
    std::string m_definition;
    ExpressionListHandle m_arguments;
};

// This and the type, value and annotation lists below are thin wrappers around NamedList. Index
// checks, name lookup and the return codes of set and add are decided there, so a change in
// NamedList affects all four.
class ExpressionList final : public mi::base::Interface_implement<nl::IExpression_list> {
public:
    Size get_size() const override { return m_list.size(); }
    Sint32 get_index(const char* name) const override { return m_list.indexOf(name); }
    const char* get_name(Size index) const override { return m_list.nameAt(index); }
    const nl::IExpression* get_expression(Size index) const override { return m_list.at(index); }
    const nl::IExpression* get_expression(const char* name) const override { return m_list.find(name); }
    Sint32 set_expression(Size index, const nl::IExpression* e) override { return m_list.set(index, e); }
    Sint32 set_expression(const char* name, const nl::IExpression* e) override { return m_list.set(name, e); }
    Sint32 add_expression(const char* name, const nl::IExpression* e) override { return m_list.add(name, e); }

private:
    NamedList<nl::IExpression> m_list;
};

class TypeList final : public mi::base::Interface_implement<nl::IType_list> {
public:
    Size get_size() const override { return m_list.size(); }
    Sint32 get_index(const char* name) const override { return m_list.indexOf(name); }
    const char* get_name(Size index) const override { return m_list.nameAt(index); }
    const nl::IType* get_type(Size index) const override { return m_list.at(index); }
    const nl::IType* get_type(const char* name) const override { return m_list.find(name); }
    Sint32 set_type(const char* name, const nl::IType* type) override { return m_list.set(name, type); }
    Sint32 add_type(const char* name, const nl::IType* type) override { return m_list.add(name, type); }

private:
    NamedList<nl::IType> m_list;
};

class ValueList final : public mi::base::Interface_implement<nl::IValue_list> {
public:
    Size get_size() const override { return m_list.size(); }
    Sint32 get_index(const char* name) const override { return m_list.indexOf(name); }
    const char* get_name(Size index) const override { return m_list.nameAt(index); }
    const nl::IValue* get_value(Size index) const override { return m_list.at(index); }
    const nl::IValue* get_value(const char* name) const override { return m_list.find(name); }
    Sint32 set_value(const char* name, const nl::IValue* value) override { return m_list.set(name, value); }
    Sint32 add_value(const char* name, const nl::IValue* value) override { return m_list.add(name, value); }

private:
    NamedList<nl::IValue> m_list;
};

// The constructor takes the arguments as they are; the rule that they must be constants is
// enforced by makeAnnotation.
class Annotation final : public mi::base::Interface_implement<nl::IAnnotation> {
public:
    Annotation(std::string name, ExpressionListHandle arguments) : m_name(std::move(name)), m_arguments(std::move(arguments)) {}
    const char* get_name() const override { return m_name.c_str(); }
    // A null name is stored as an empty one, because assigning a null pointer to std::string is
    // undefined. get_name() therefore never returns null.
    void set_name(const char* name) override { m_name = name ? name : ""; }
    const nl::IExpression_list* get_arguments() const override { return retained<nl::IExpression_list>(m_arguments.get()); }

private:
    std::string m_name;
    ExpressionListHandle m_arguments;
};

// An ordered sequence without names, hence a plain vector and not a NamedList. Annotations are
// shared by reference, not copied, when set or added.
class AnnotationBlock final : public mi::base::Interface_implement<nl::IAnnotation_block> {
public:
    explicit AnnotationBlock(std::vector<Handle<const nl::IAnnotation>> annotations) : m_annotations(std::move(annotations)) {}
    Size get_size() const override { return m_annotations.size(); }
    const nl::IAnnotation* get_annotation(Size index) const override
    {
        return index < m_annotations.size() ? retained(m_annotations[index].get()) : nullptr;
    }
    Sint32 set_annotation(Size index, const nl::IAnnotation* annotation) override
    {
        // Null is checked before the index, so a null annotation with a bad index gives -1, not
        // -2. Neither case changes the block.
        if (!annotation)
            return -1;
        if (index >= m_annotations.size())
            return -2;
        m_annotations[index] = make_handle_dup(annotation);
        return 0;
    }
    Sint32 add_annotation(const nl::IAnnotation* annotation) override
    {
        if (!annotation)
            return -1;
        m_annotations.push_back(make_handle_dup(annotation));
        return 0;
    }

private:
    std::vector<Handle<const nl::IAnnotation>> m_annotations;
};

class AnnotationList final : public mi::base::Interface_implement<nl::IAnnotation_list> {
public:
    Size get_size() const override { return m_list.size(); }
    Sint32 get_index(const char* name) const override { return m_list.indexOf(name); }
    const char* get_name(Size index) const override { return m_list.nameAt(index); }
    const nl::IAnnotation_block* get_annotation_block(Size index) const override { return m_list.at(index); }
    const nl::IAnnotation_block* get_annotation_block(const char* name) const override { return m_list.find(name); }
    Sint32 set_annotation_block(const char* name, const nl::IAnnotation_block* b) override { return m_list.set(name, b); }
    Sint32 add_annotation_block(const char* name, const nl::IAnnotation_block* b) override { return m_list.add(name, b); }

private:
    NamedList<nl::IAnnotation_block> m_list;
};

} // namespace

namespace expressions {

// The constant shares the given value; a caller that wants an independent one clones it first, as
// copyOf does.
ExpressionHandle makeConstant(const ValueHandle& value)
{
    return value ? ExpressionHandle(new ConstantExpression(value)) : ExpressionHandle();
}

ExpressionHandle makeCall(const TypeHandle& type, const std::string& callDbName)
{
    return type ? ExpressionHandle(new CallExpression(type, callDbName)) : ExpressionHandle();
}

ExpressionHandle makeParameter(const TypeHandle& type, Size index)
{
    return type ? ExpressionHandle(new ParameterExpression(type, index)) : ExpressionHandle();
}

ExpressionHandle makeDirectCall(const TypeHandle& type, const std::string& definitionDbName, ExpressionListHandle arguments)
{
    if (!type)
        return {};
    // A missing list becomes an empty one, so expressions built here have an argument list that
    // can be read without a null check.
    if (!arguments)
        arguments = makeList();
    return ExpressionHandle(new DirectCallExpression(type, definitionDbName, std::move(arguments)));
}

ExpressionHandle makeTemporary(const TypeHandle& type, Size index)
{
    return type ? ExpressionHandle(new TemporaryExpression(type, index)) : ExpressionHandle();
}

ExpressionListHandle makeList() { return ExpressionListHandle(new ExpressionList()); }
TypeListHandle makeTypeList() { return TypeListHandle(new TypeList()); }
ValueListHandle makeValueList() { return ValueListHandle(new ValueList()); }

// Copies the arguments, so later changes to the caller's list do not reach the annotation. A null
// list counts as no arguments. One argument that is not a constant makes the result an empty
// handle, which callers have to check for.
AnnotationHandle makeAnnotation(const std::string& name, const nl::IExpression_list* arguments)
{
    ExpressionListHandle copy = arguments ? clone(arguments) : makeList();
    for (Size i = 0; i < copy->get_size(); ++i) {
        ConstExpressionHandle argument(copy->get_expression(i));
        if (argument->get_kind() != nl::IExpression::EK_CONSTANT)
            return {};
    }
    return AnnotationHandle(new Annotation(name, copy));
}

AnnotationBlockEditHandle makeAnnotationBlock(std::vector<Handle<const nl::IAnnotation>> annotations)
{
    return AnnotationBlockEditHandle(new AnnotationBlock(std::move(annotations)));
}

AnnotationListHandle makeAnnotationList() { return AnnotationListHandle(new AnnotationList()); }

namespace {

// The copies made so far, by original: an expression several calls share is copied once and
// shared the same way, so a copy is as large as its original graph, not as the tree of its paths.
using Copies = std::unordered_map<const nl::IExpression*, ExpressionHandle>;

// Declared ahead because the functions call each other in a ring: cloneExpression calls copyOf,
// copyOf calls cloneList for a direct call, and cloneList calls cloneExpression for each entry.
ExpressionListHandle cloneList(const nl::IExpression_list* list, Copies& copies);

ExpressionHandle copyOf(const nl::IExpression* expression, Copies& copies);

// The arguments of a direct call, held by it.
std::vector<const nl::IExpression*> argumentsOf(const nl::IExpression* expression)
{
    // Expressions of other kinds give an empty vector, so cloneExpression treats them as leaves.
    std::vector<const nl::IExpression*> arguments;
    if (expression->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        return arguments;
    Handle<const nl::IExpression_direct_call> d(expression->get_interface<nl::IExpression_direct_call>());
    Handle<const nl::IExpression_list> list(d->get_arguments());
    // The temporary handle releases its reference at once and the raw pointer stays in the vector.
    // It remains valid because the call's list keeps the argument alive.
    for (Size i = 0; list && i < list->get_size(); ++i)
        arguments.push_back(ConstExpressionHandle(list->get_expression(i)).get());
    return arguments;
}

// Walks the graph in post-order: an expression is visited once to push its arguments and again,
// when they are done, to be copied. For f(a, g(a)), `a` is copied first, then g, then f, and both
// calls end up with the same copy of `a`.
ExpressionHandle cloneExpression(const nl::IExpression* expression, Copies& copies)
{
    if (!expression)
        return {};
    // Arguments first, with a stack of its own: defaults chained through the declarations of a
    // module (each struct holding the one before) nest as deep as that chain.
    struct Pending {
        const nl::IExpression* original;
        bool argumentsPushed;
    };
    std::vector<Pending> pending{{expression, false}};
    while (!pending.empty()) {
        Pending& top = pending.back();
        // An argument used twice, as in f(a, a), is pushed twice because neither use has been
        // copied yet. The second entry is dropped here, which keeps it to one copy.
        if (copies.count(top.original)) {
            pending.pop_back();
            continue;
        }
        if (!top.argumentsPushed) {
            top.argumentsPushed = true;
            const std::vector<const nl::IExpression*> arguments = argumentsOf(top.original); // `top` goes with the first push
            // Pushed in reverse, so that the first argument is on top and copied first. Null
            // arguments are left out; cloneList turns them into empty handles itself.
            for (auto a = arguments.rbegin(); a != arguments.rend(); ++a)
                if (*a && !copies.count(*a))
                    pending.push_back({*a, false});
            continue;
        }
        // Read before the pop, which destroys the entry `top` refers to.
        const nl::IExpression* original = top.original;
        pending.pop_back();
        // The arguments are in `copies` by now, so the way back through cloneList into
        // cloneExpression finds each at once and the native stack stays shallow however deep the
        // calls nest. An empty result is stored too, so the lookup at the end has an entry to
        // find.
        copies.emplace(original, copyOf(original, copies));
    }
    return copies.at(expression);
}

// Copies a single expression and expects the arguments of a direct call to be in `copies` already.
// Values are cloned, while the type object is shared between original and copy.
ExpressionHandle copyOf(const nl::IExpression* expression, Copies& copies)
{
    TypeHandle type(expression->get_type());
    switch (expression->get_kind()) {
    case nl::IExpression::EK_CONSTANT: {
        Handle<const nl::IExpression_constant> c(expression->get_interface<nl::IExpression_constant>());
        // The type is not passed on, since ConstantExpression takes it from the cloned value.
        return makeConstant(values::clone(ConstValueHandle(c->get_value()).get()));
    }
    case nl::IExpression::EK_CALL: {
        Handle<const nl::IExpression_call> c(expression->get_interface<nl::IExpression_call>());
        return makeCall(type, c->get_call());
    }
    case nl::IExpression::EK_PARAMETER: {
        Handle<const nl::IExpression_parameter> p(expression->get_interface<nl::IExpression_parameter>());
        return makeParameter(type, p->get_index());
    }
    case nl::IExpression::EK_DIRECT_CALL: {
        Handle<const nl::IExpression_direct_call> d(expression->get_interface<nl::IExpression_direct_call>());
        Handle<const nl::IExpression_list> arguments(d->get_arguments());
        return makeDirectCall(type, d->get_definition(), cloneList(arguments.get(), copies));
    }
    case nl::IExpression::EK_TEMPORARY: {
        Handle<const nl::IExpression_temporary> t(expression->get_interface<nl::IExpression_temporary>());
        return makeTemporary(type, t->get_index());
    }
    }
    return {};
}

// Keeps names and order. The entries use one `copies` map, so an expression that appears under two
// names is still a single object in the new list. A null list gives an empty handle, not an empty
// list.
ExpressionListHandle cloneList(const nl::IExpression_list* list, Copies& copies)
{
    if (!list)
        return {};
    ExpressionListHandle copy = makeList();
    for (Size i = 0; i < list->get_size(); ++i)
        copy->add_expression(list->get_name(i), cloneExpression(ConstExpressionHandle(list->get_expression(i)).get(), copies).get());
    return copy;
}

} // namespace

// The map lives for this call alone: sharing is kept inside one expression, but two separate calls
// on the same original give two independent copies. To keep sharing across several expressions,
// clone them together as a list.
ExpressionHandle clone(const nl::IExpression* expression)
{
    Copies copies;
    return cloneExpression(expression, copies);
}

ExpressionListHandle clone(const nl::IExpression_list* list)
{
    Copies copies;
    return cloneList(list, copies);
}

AnnotationHandle clone(const nl::IAnnotation* annotation)
{
    if (!annotation)
        return {};
    Handle<const nl::IExpression_list> arguments(annotation->get_arguments());
    // Builds the object directly, without makeAnnotation and its check of the arguments. A null
    // argument list stays null here, where makeAnnotation would put an empty one.
    return AnnotationHandle(new Annotation(annotation->get_name(), clone(arguments.get())));
}

AnnotationBlockEditHandle clone(const nl::IAnnotation_block* block)
{
    if (!block)
        return {};
    std::vector<Handle<const nl::IAnnotation>> annotations;
    // extract() gives up the temporary handle's reference and the handle in the vector takes it
    // over. With get() both would release the same reference.
    for (Size i = 0; i < block->get_size(); ++i)
        annotations.emplace_back(clone(Handle<const nl::IAnnotation>(block->get_annotation(i)).get()).extract());
    return makeAnnotationBlock(std::move(annotations));
}

// Goes down all levels, so blocks, annotations and their arguments are all new objects. Sharing is
// kept within one annotation's argument list, not between annotations.
AnnotationListHandle clone(const nl::IAnnotation_list* list)
{
    if (!list)
        return {};
    AnnotationListHandle copy = makeAnnotationList();
    for (Size i = 0; i < list->get_size(); ++i)
        copy->add_annotation_block(list->get_name(i),
                                   clone(Handle<const nl::IAnnotation_block>(list->get_annotation_block(i)).get()).get());
    return copy;
}

// Clones the values too, so editing a value in the copy leaves the original list unchanged.
ValueListHandle clone(const nl::IValue_list* list)
{
    if (!list)
        return {};
    ValueListHandle copy = makeValueList();
    for (Size i = 0; i < list->get_size(); ++i)
        copy->add_value(list->get_name(i), values::clone(ConstValueHandle(list->get_value(i)).get()).get());
    return copy;
}

namespace {

// Two graphs whose calls share their arguments are compared call pair by call pair: a pair
// found equal is not looked into again, so the comparison follows the calls, not the paths.
class ExpressionComparison {
public:
    Sint32 compare(const nl::IExpression* lhs, const nl::IExpression* rhs)
    {
        // The same object is equal to itself, which also covers two nulls. A lone null sorts
        // first: null against an expression gives -1, the reverse 1.
        if (lhs == rhs)
            return 0;
        if (!lhs || !rhs)
            return lhs ? 1 : -1;
        // The kinds have to be equal from here on, because the cases below request the interface
        // of the left kind from both sides.
        if (int c = compareValues(lhs->get_kind(), rhs->get_kind()))
            return c;
        if (int c = types::compare(TypeHandle(lhs->get_type()).get(), TypeHandle(rhs->get_type()).get()))
            return c;
        switch (lhs->get_kind()) {
        case nl::IExpression::EK_CONSTANT: {
            Handle<const nl::IExpression_constant> a(lhs->get_interface<nl::IExpression_constant>());
            Handle<const nl::IExpression_constant> b(rhs->get_interface<nl::IExpression_constant>());
            return values::compare(ConstValueHandle(a->get_value()).get(), ConstValueHandle(b->get_value()).get());
        }
        case nl::IExpression::EK_CALL: {
            Handle<const nl::IExpression_call> a(lhs->get_interface<nl::IExpression_call>());
            Handle<const nl::IExpression_call> b(rhs->get_interface<nl::IExpression_call>());
            // Wrapped in string_view so that the text is compared; comparing the raw pointers
            // would compare addresses. Two calls are equal when they name the same call, whatever
            // that call contains.
            return compareValues(std::string_view(a->get_call()), std::string_view(b->get_call()));
        }
        case nl::IExpression::EK_PARAMETER: {
            Handle<const nl::IExpression_parameter> a(lhs->get_interface<nl::IExpression_parameter>());
            Handle<const nl::IExpression_parameter> b(rhs->get_interface<nl::IExpression_parameter>());
            return compareValues(a->get_index(), b->get_index());
        }
        case nl::IExpression::EK_TEMPORARY: {
            Handle<const nl::IExpression_temporary> a(lhs->get_interface<nl::IExpression_temporary>());
            Handle<const nl::IExpression_temporary> b(rhs->get_interface<nl::IExpression_temporary>());
            return compareValues(a->get_index(), b->get_index());
        }
        case nl::IExpression::EK_DIRECT_CALL: {
            if (m_equal.count({lhs, rhs}))
                return 0;
            Handle<const nl::IExpression_direct_call> a(lhs->get_interface<nl::IExpression_direct_call>());
            Handle<const nl::IExpression_direct_call> b(rhs->get_interface<nl::IExpression_direct_call>());
            if (int c = compareValues(std::string_view(a->get_definition()), std::string_view(b->get_definition())))
                return c;
            const Sint32 c = compare(Handle<const nl::IExpression_list>(a->get_arguments()).get(),
                                     Handle<const nl::IExpression_list>(b->get_arguments()).get());
            // Only equal pairs need remembering: a difference is returned straight up through
            // every level and ends the comparison.
            if (c == 0)
                m_equal.insert({lhs, rhs});
            return c;
        }
        }
        return 0;
    }

    // Compares by position, so the same entries in another order are not equal. Sizes are compared
    // first, which makes a shorter list sort by its length and lets one index serve both lists in
    // the loop.
    Sint32 compare(const nl::IExpression_list* lhs, const nl::IExpression_list* rhs)
    {
        if (lhs == rhs)
            return 0;
        if (!lhs || !rhs)
            return lhs ? 1 : -1;
        if (int c = compareValues(lhs->get_size(), rhs->get_size()))
            return c;
        for (Size i = 0; i < lhs->get_size(); ++i) {
            if (int c = compareValues(std::string_view(lhs->get_name(i)), std::string_view(rhs->get_name(i))))
                return c;
            if (int c = compare(ConstExpressionHandle(lhs->get_expression(i)).get(),
                                ConstExpressionHandle(rhs->get_expression(i)).get()))
                return c;
        }
        return 0;
    }

private:
    struct PairHash {
        // The standard library has no hash for std::pair. The factor makes the order count, so (a,
        // b) and (b, a) normally hash differently, matching the set, where they are separate
        // entries.
        std::size_t operator()(const std::pair<const void*, const void*>& pair) const
        {
            return std::hash<const void*>()(pair.first) * 31 + std::hash<const void*>()(pair.second);
        }
    };
    std::unordered_set<std::pair<const void*, const void*>, PairHash> m_equal;
};

} // namespace

// A new ExpressionComparison for each call starts with an empty record of equal pairs.
Sint32 compare(const nl::IExpression* lhs, const nl::IExpression* rhs)
{
    return ExpressionComparison().compare(lhs, rhs);
}

Sint32 compare(const nl::IExpression_list* lhs, const nl::IExpression_list* rhs)
{
    return ExpressionComparison().compare(lhs, rhs);
}

// Follows the same order as for expression lists: null, size, then name and type at each position.
// It needs no record of pairs, since the types go straight to types::compare.
Sint32 compare(const nl::IType_list* lhs, const nl::IType_list* rhs)
{
    if (lhs == rhs)
        return 0;
    if (!lhs || !rhs)
        return lhs ? 1 : -1;
    if (int c = compareValues(lhs->get_size(), rhs->get_size()))
        return c;
    for (Size i = 0; i < lhs->get_size(); ++i) {
        if (int c = compareValues(std::string_view(lhs->get_name(i)), std::string_view(rhs->get_name(i))))
            return c;
        if (int c = types::compare(TypeHandle(lhs->get_type(i)).get(), TypeHandle(rhs->get_type(i)).get()))
            return c;
    }
    return 0;
}

} // namespace expressions
} // namespace mdlrt
