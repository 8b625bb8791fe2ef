/*
 * Writes and reads the default of a graph input, letting the input's type code decide which C++
 * type the boost::any must hold. Both public setters run the same template and differ only in the
 * write policy they pass: one records changes in a modification context, the other writes without
 * history. The spot colour is kept beside the constant, so a write updates both and a read joins
 * them again.
 */
#include "package/content/values/GraphInputDefaultValue.h"

#include "data/modification/ModificationContext.h"
#include "package/content/values/ConstantValueMaking.h"
#include "package/content/values/InputValueForms.h"
#include "package/content/values/ParamInput.h"

namespace Zelk::QLMData {

namespace {

using InputValueForms::isColourCode;

// The creation correspondence, where COLOR holds four floats and GRAYSCALE one.
template <class R, class Visitor>
R visitGraphInputType(unsigned int code, Visitor&& visitor)
{
    // COLOR and GRAYSCALE have no case in visitConstantType and would end in its default branch,
    // so they are handled first.
    if (code == Desc::Type::COLOR)
        return static_cast<R>(visitor(Data::Vec<float, 4>{}));
    if (code == Desc::Type::GRAYSCALE)
        return static_cast<R>(visitor(Data::Vec<float, 1>{}));
    return visitConstantType<R>(code, std::forward<Visitor>(visitor));
}

// Write policy for inputs in the data tree: equal values are skipped, so that they leave no record
// in the context.
struct RecordedWrites
{
    static constexpr bool keepsEqualValue = true;
    Data::ModificationContext& context;

    void setAlternative(Content::DefaultValue& value, Data::BaseObject* constant) { value.setValue(context, constant); }
    template <class A, class V>
    void set(A& attribute, const V& value)
    {
        if (!(attribute.value() == value))
            attribute.setValue(context, value);
    }
};

// Write policy without a context; it has no record to spare and so writes attributes without
// comparing them.
struct DirectWrites
{
    static constexpr bool keepsEqualValue = false;

    void setAlternative(Content::DefaultValue& value, Data::BaseObject* constant)
    {
        value.setValueWithoutHistory(constant);
    }
    template <class A, class V>
    void set(A& attribute, const V& value)
    {
        attribute.setValueWithoutHistory(value);
    }
};

// The components and the spot colour are compared separately, so under RecordedWrites a change of
// spot colour alone leaves the constant object in place.
template <class V, class Writes>
bool setColour(Content::ParamInput& input, const Data::Color<V>& colour, Writes& writes)
{
    // The constant stays when it already holds the colour's components.
    if (!holdsValue<ConstantClass<V>>(input.defaultValue.value(), colour.value))
        writes.setAlternative(input.defaultValue, makeConstantValue(colour.value));
    writes.set(input.spotColorInfo.spotColorBookId, colour.spotColorBookId);
    writes.set(input.spotColorInfo.spotColorId, colour.spotColorId);
    return true;
}

template <class Writes>
bool setDefault(Content::ParamInput& input, const boost::any& value, Writes writes)
{
    const unsigned int code = input.type.value();
    // Only a colour of the matching width is taken here. A four-component colour given to a FLOAT3
    // input falls through, loses the old spot colour below and is then refused, because the any
    // holds no plain Vec<float, 3>.
    if (code == Desc::Type::FLOAT3) {
        if (const auto* colour = boost::any_cast<Data::Color<Data::Vec<float, 3>>>(&value))
            return setColour(input, *colour, writes);
    } else if (code == Desc::Type::FLOAT4) {
        if (const auto* colour = boost::any_cast<Data::Color<Data::Vec<float, 4>>>(&value))
            return setColour(input, *colour, writes);
    }
    // Testing for a set value first keeps both policies from writing a field that is already
    // clear.
    if (input.spotColorInfo.spotColorBookId.value() != 0)
        writes.set(input.spotColorInfo.spotColorBookId, 0u);
    if (!input.spotColorInfo.spotColorId.value().empty())
        writes.set(input.spotColorInfo.spotColorId, std::string());
    return visitGraphInputType<bool>(code, [&](auto zero) {
        using T = decltype(zero);
        // boost::any_cast needs the exact type: a plain int does not fit INTEGER1, which wants a
        // Vec<int, 1>.
        const T* typed = boost::any_cast<T>(&value);
        if (!typed)
            return false;
        // Without keepsEqualValue the comparison is skipped and a new constant is made. A vector
        // with a NaN component never compares equal, so it is replaced under either policy.
        if (!(Writes::keepsEqualValue && holdsValue<ConstantClass<T>>(input.defaultValue.value(), *typed)))
            writes.setAlternative(input.defaultValue, makeConstantValue(*typed));
        return true;
    });
}

} // namespace

bool setParamInputDefaultValue(Data::ModificationContext& context, Content::ParamInput& input, const boost::any& value)
{
    return setDefault(input, value, RecordedWrites{context});
}

bool setParamInputDefaultValue(Content::ParamInput& input, const boost::any& value)
{
    return setDefault(input, value, DirectWrites{});
}

boost::any paramInputDefaultValueToAny(const Content::ParamInput& input)
{
    const unsigned int code = input.type.value();
    // Tells the two empty outcomes apart: the visitor ran but found no matching constant, or the
    // code has no value type and the visitor never ran.
    bool typed = false;
    // A COLOR input reads as a plain four-float vector even when a spot colour is set, since
    // isColourCode accepts FLOAT3 and FLOAT4 only.
    boost::any result = visitGraphInputType<boost::any>(code, [&](auto zero) {
        typed = true;
        return InputValueForms::constantToAny<decltype(zero)>(input.defaultValue.value(), input.spotColorInfo,
                                                              isColourCode(code));
    });
    return typed ? result : boost::any(false);
}

} // namespace Zelk::QLMData
