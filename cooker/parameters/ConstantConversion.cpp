/*
 * Turns a constant held by a package value union into a parameter value and its type code.
 * loadConstantValue fills a whole ParamStruct: it first picks out the texts that have to name a
 * resource and resolves them through the supplied loader, then hands everything else to
 * convertConstantValue. That function tries the concrete constant classes in turn through held and
 * returns at the first match. No state is kept between calls; a failure is reported to the log or
 * to the Errors object and comes back as NO_TYPE or false.
 */
#include "cooker/parameters/ConstantConversion.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "cooker/structures/ParamStruct.h"
#include "core/log/Log.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QObject>

namespace Zelk::Cooker::Detail {

namespace {

using namespace QLMData::Desc::Type;

// Flags of a parameter description read here.
constexpr unsigned int MayBeResourceUrl = 0x2000000;
constexpr unsigned int UnresolvedUrlIsWarning = 0x1000000;

// Gives null both for a null object and for one of another class, because dynamic_cast yields null
// in either case; the chain of tests below therefore needs no check of its own.
template <class C>
const typename C::ValueType* held(const Data::BaseObject* object)
{
    const auto* constant = dynamic_cast<const C*>(object);
    return constant ? &constant->value() : nullptr;
}

bool isResourceUrl(const std::string& text, const QLMData::Desc::DescParameter* desc)
{
    // Without a description the text stays a plain string. loadConstantValue also relies on this:
    // it reads desc->flags once this function has returned true.
    if (!desc)
        return false;
    if (desc->type == PATH)
        return true;
    // compare clamps its count to the length of the text, so a short text such as "pkg:" is simply
    // unequal and nothing throws.
    return (desc->flags & MayBeResourceUrl) && text.compare(0, 6, "pkg://") == 0 && text.size() >= 6;
}

} // namespace

std::uint32_t convertConstantValue(const Data::ContainerUnionBase& source, ParamValue& value)
{
    const Data::BaseObject* object = source.value();
    if (const auto* text = held<QLMData::Content::ConstantValueString>(object)) {
        value = *text;
        return STRING;
    }
    if (const auto* flag = held<QLMData::Content::ConstantValueBool>(object)) {
        value = *flag ? 1u : 0u;
        return BOOLEAN;
    }
    if (const auto* number = held<QLMData::Content::ConstantValueInt32>(object)) {
        value = *number;
        return INTEGER1;
    }
    if (const auto* number = held<QLMData::Content::ConstantValueInt1>(object)) {
        // The cast keeps the 32 bits of a negative component: -1 is stored as 4294967295.
        value = static_cast<unsigned int>((*number)[0]);
        return INTEGER1;
    }
    if (const auto* vector = held<QLMData::Content::ConstantValueInt2>(object)) {
        value = *vector;
        return INTEGER2;
    }
    if (const auto* vector = held<QLMData::Content::ConstantValueInt3>(object)) {
        value = *vector;
        return INTEGER3;
    }
    if (const auto* vector = held<QLMData::Content::ConstantValueInt4>(object)) {
        value = *vector;
        return INTEGER4;
    }
    if (const auto* number = held<QLMData::Content::ConstantValueFloat>(object)) {
        value = *number;
        return FLOAT1;
    }
    if (const auto* number = held<QLMData::Content::ConstantValueFloat1>(object)) {
        value = (*number)[0];
        return FLOAT1;
    }
    if (const auto* vector = held<QLMData::Content::ConstantValueFloat2>(object)) {
        value = *vector;
        return FLOAT2;
    }
    if (const auto* vector = held<QLMData::Content::ConstantValueFloat3>(object)) {
        value = *vector;
        return FLOAT3;
    }
    if (const auto* vector = held<QLMData::Content::ConstantValueFloat4>(object)) {
        value = *vector;
        return FLOAT4;
    }
    // A null object ends up here too, since every test above fails for it.
    cookerLog.error(QStringLiteral("Parameter: Unknown parameter type"));
    return NO_TYPE;
}

bool loadConstantValue(const Data::BaseObject* root, const Data::ContainerUnionBase& source, ParamStruct& target,
                       const QLMData::Desc::DescParameter* desc, Errors& errors, const ResourceLoader& loadResource)
{
    const std::string* text = held<QLMData::Content::ConstantValueString>(source.value());
    if (!text || !isResourceUrl(*text, desc)) {
        // The type is assigned even when the conversion fails, so target then has NO_TYPE beside
        // its former value.
        target.type = convertConstantValue(source, target.value);
        return target.type != NO_TYPE;
    }
    const QString url = QString::fromStdString(*text);
    // The URL may resolve to nothing or to an object that is no resource; both give null here. An
    // empty loader is tested before the call because calling an empty std::function throws. All
    // these cases share the error branch below.
    auto* resource = dynamic_cast<QLMData::Content::Resource*>(QLMDataControl::PkgUrl::resolve(root, url).get());
    std::shared_ptr<ResourceStruct> loaded = resource && loadResource ? loadResource(root, *resource) : nullptr;
    if (!loaded) {
        const GraphStruct* graph = findOwnerGraph(&target);
        const QString graphName = graph ? graph->name() : QObject::tr("unknown graph");
        errors.add((desc->flags & UnresolvedUrlIsWarning) ? Errors::WarningLevel : Errors::ErrorLevel, Errors::UrlCode,
                   tr("Invalid Url:\n   Url: %1\n   From Graph: %2").arg(url, graphName),
                   const_cast<Data::ContainerUnionBase*>(&source));
        return false;
    }
    target.type = ResourceParamValue;
    target.value = std::move(loaded);
    return true;
}

} // namespace Zelk::Cooker::Detail
