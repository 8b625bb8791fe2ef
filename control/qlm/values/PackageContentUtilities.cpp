#include "control/qlm/values/PackageContentUtilities.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/Content.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/Package.h"
#include "control/qlm/values/QLMValueConversion.h"
#include "control/qlm/controllers/parameters/ParameterController.h"

namespace Zelk::QLMDataControl {

namespace Type = QLMData::Desc::Type;
using namespace QLMData::Content;

bool isValueType(int type)
{
    return isSingleValueType(type);
}

std::optional<int> getNodeOutputValueType(const CompNode* node)
{
    if (!node || node->compOutputs.empty())
        return std::nullopt;
    const int output = static_cast<int>(node->compOutputs.itemAt(0)->comptype.value());
    if (output == Type::COLOR)
        return Type::FLOAT4;
    if (output == Type::GRAYSCALE)
        return Type::FLOAT1;
    if (!isSingleValueType(output) || output == Type::STRING)
        return std::nullopt;
    return output;
}

std::optional<int> resolveValueType(int type, const CompNode* node)
{
    return resolveSingleType(type, node);
}

bool canHaveFunction(const ParameterController* parameter, const CompNode* node)
{
    if (!parameter || parameter->getKind() != 1)
        return false;
    if (parameter->getDesc()->guiProperties.count("disableFunction"))
        return false;
    const int type = static_cast<int>(parameter->getType());
    if (isValueType(type))
        return true;
    const std::optional<int> output = getNodeOutputValueType(node);
    return output && (type & *output) != 0;
}

bool visitPackageContent(const Data::BaseObject* object, const std::function<bool(const Data::BaseObject*)>& visitor,
                         std::uint32_t depth)
{
    if (!object || !visitor(object))
        return false;
    if (depth == 0)
        return true;
    const Data::BaseObject* children = nullptr;
    if (const auto* list = dynamic_cast<const PackagesList*>(object))
        children = &list->content;
    else if (const auto* package = dynamic_cast<const Package*>(object))
        children = &package->content;
    else if (const auto* group = dynamic_cast<const Group*>(object))
        children = &group->content;
    bool result = true;
    if (children)
        children->forEachChild([&](Data::BaseObject* child) {
            result = visitPackageContent(child, visitor, depth - 1);
            return !result;
        });
    return result;
}

} // namespace Zelk::QLMDataControl
