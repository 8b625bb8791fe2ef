// The key arrays of gradient map and curve nodes: each parameter-array cell becomes one key
// or curve point, sorted by position.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/values/Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// A constant of the cell of exactly the given type code; null for anything else (missing,
// dynamic, another type).
const ParamValue* arrayCellValue(const Frontend::ParamMap& cell, const char* identifier, std::uint32_t type)
{
    const auto found = cell.find(identifier);
    // The exact type check is what allows callers to use boost::get without a test of their own,
    // as a wrong type would make it throw. The returned pointer leads into the cell's parameter
    // and lasts no longer than that.
    if (found == cell.end() || !found->second || found->second->type != type)
        return nullptr;
    return &found->second->value;
}

float arrayCellFloat(const Frontend::ParamMap& cell, const char* identifier, float fallback)
{
    const ParamValue* value = arrayCellValue(cell, identifier, 256);
    return value ? boost::get<float>(*value) : fallback;
}

std::pair<float, float> arrayCellFloat2(const Frontend::ParamMap& cell, const char* identifier)
{
    const ParamValue* value = arrayCellValue(cell, identifier, 512);
    // A missing pair reads as the origin, so a curve point without a position is placed at (0, 0).
    if (!value)
        return {0.0f, 0.0f};
    const auto& pair = boost::get<Data::Vec<float, 2>>(*value);
    return {pair[0], pair[1]};
}

bool arrayCellBool(const Frontend::ParamMap& cell, const char* identifier)
{
    const ParamValue* value = arrayCellValue(cell, identifier, 4);
    // Booleans, type code 4, are stored as unsigned integers, so fetching a bool would not match.
    return value && boost::get<unsigned int>(*value) != 0;
}

// Ascending by the horizontal position; a NaN position sorts last, so that the order stays
// a strict weak order whatever the package holds.
bool curvePointBefore(const CurveNodePoint& a, const CurveNodePoint& b)
{
    const float x = a.position.first;
    const float y = b.position.first;
    // 0.5 comes before NaN, NaN does not come before 0.5, and two NaNs count as equal. With a bare
    // x < y, NaN would seem equal to each number, and std::sort has undefined behaviour on such an
    // order.
    if (std::isnan(x) || std::isnan(y))
        return !std::isnan(x) && std::isnan(y);
    return x < y;
}

// A name's place is its index in CurveStruct::channels, so the order must not change by itself.
// Raising ChannelCount needs a name here too: an unfilled slot would be null and loadCurve
// compares a string with each one.
constexpr const char* CurveChannelNames[CurveStruct::ChannelCount] = {"curveluminance", "curvered", "curvegreen",
                                                                      "curveblue", "curvealpha"};

} // namespace

// The result always has keys: if none is usable, a default ramp takes their place.
boost::intrusive_ptr<GradientStruct> Frontend::loadGradient(Root root,
                                                            const Data::ContainerList<QLMData::Content::ParamsArray>& arrays,
                                                            CompNodeStruct& node)
{
    boost::intrusive_ptr<GradientStruct> gradient(new GradientStruct);
    gradient->owner = &node;
    const QLMData::Desc::Filter* filter = filterByEnum(QLMData::Desc::GRADIENT);
    for (auto* item : arrays) {
        const auto& array = *static_cast<const QLMData::Content::ParamsArray*>(item);
        const std::string& name = array.name.value();
        const auto set = filter ? filter->getParametersSet(name) : nullptr;
        if (name != "gradientrgba") {
            cookerLog.warning(QStringLiteral("Unknown gradient array"));
            continue;
        }
        // Several arrays of this name add up in one key list, hence the room for old and new keys
        // together.
        gradient->keys.reserve(gradient->keys.size() + array.paramsArrayCells.size());
        for (auto* cellItem : array.paramsArrayCells) {
            const auto& content = *static_cast<const QLMData::Content::ParamsArrayCell*>(cellItem);
            // A fresh map for each cell, so that a value missing here is not taken from the cell
            // before.
            ParamMap cell;
            loadParameters(root, content.parameters, set.get(), false, &node, cell);
            GradientNodeKey key;
            // The fallback of -1 marks a missing position, which the check below then rejects.
            key.position = arrayCellFloat(cell, "position", -1.0f);
            key.midpoint = arrayCellFloat(cell, "midpoint", 0.0f);
            // Only a constant of four floats, type code 2048, is copied; otherwise key.value stays
            // as the key was created.
            if (const ParamValue* value = arrayCellValue(cell, "value", 2048)) {
                const auto& rgba = boost::get<Data::Vec<float, 4>>(*value);
                std::copy(&rgba[0], &rgba[0] + 4, key.value);
            }
            // Written as >= so that NaN fails as well as negative numbers. There is no upper
            // limit: a position of 1.5 is kept.
            if (key.position >= 0.0f)
                gradient->keys.push_back(key);
            else
                cookerLog.warning(QStringLiteral("Bad gradient position"));
        }
        // Sorts the whole list again after each array, so keys of several arrays end up merged by
        // position.
        std::sort(gradient->keys.begin(), gradient->keys.end(), PositionLess{});
    }
    if (gradient->keys.empty()) {
        // Opaque black at 0 to opaque white at 1.
        gradient->keys.assign({GradientNodeKey{0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
                               GradientNodeKey{1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}});
    }
    return gradient;
}

boost::intrusive_ptr<CurveStruct> Frontend::loadCurve(Root root, const QLMData::Content::CompFilter& content,
                                                      CompNodeStruct& node)
{
    boost::intrusive_ptr<CurveStruct> curve(new CurveStruct);
    curve->owner = &node;
    // The node's parameters are loaded first; only a boolean constant counts (a function
    // graph leaves the curve applied).
    const ParamStruct* expose = node.findParameter("exposecurve");
    // The type is tested before boost::get, which would throw on a value of another type.
    const bool exposeValue = expose && expose->type == 4 && boost::get<unsigned int>(expose->value) != 0;
    // Needs node.inputs to be filled already, which loadCompNode does before it loads the filter's
    // content. One connection is enough to keep the curve from being exposed.
    curve->exposed = exposeValue && node.inputs.empty();
    if (exposeValue && !curve->exposed)
        addError(1, 3,
                 tr("Node %1 of graph %2: \"exposecurve\" 1 exposes the curve only while \"input1\" is not linked: the "
                    "curve is applied to the node's input")
                     .arg(node.uid)
                     .arg(node.graph ? node.graph->name() : tr("unknown graph")),
                 &content);

    const QLMData::Desc::Filter* filter = filterByEnum(QLMData::Desc::CURVE);
    for (auto* item : content.paramsArrays) {
        const auto& array = *static_cast<const QLMData::Content::ParamsArray*>(item);
        const std::string& name = array.name.value();
        const auto set = filter ? filter->getParametersSet(name) : nullptr;
        // The match's place in the table selects the channel: "curvegreen" is found at 2 and fills
        // channels[2].
        const auto* channel = std::find_if(std::begin(CurveChannelNames), std::end(CurveChannelNames),
                                           [&](const char* known) { return name == known; });
        if (channel == std::end(CurveChannelNames)) {
            cookerLog.warning(QStringLiteral("Invalid curve array"));
            continue;
        }
        auto& points = curve->channels[channel - std::begin(CurveChannelNames)];
        for (auto* cellItem : array.paramsArrayCells) {
            const auto& cellContent = *static_cast<const QLMData::Content::ParamsArrayCell*>(cellItem);
            ParamMap cell;
            loadParameters(root, cellContent.parameters, set.get(), false, &node, cell);
            CurveNodePoint point{arrayCellFloat2(cell, "position"), arrayCellFloat2(cell, "left"),
                             arrayCellFloat2(cell, "right")};
            // A broken side loses its handle: it is put on the point itself. A point at (0.5, 0.5)
            // with left (0.3, 0.4) and isLeftBroken set gets left (0.5, 0.5).
            if (arrayCellBool(cell, "isLeftBroken"))
                point.left = point.position;
            if (arrayCellBool(cell, "isRightBroken"))
                point.right = point.position;
            // Unlike gradient keys, points are kept whatever their position, which is why the sort
            // below has to cope with NaN.
            points.push_back(point);
        }
        std::sort(points.begin(), points.end(), curvePointBefore);
    }
    // Channels without an array in the package get no points here; no default curve is put in
    // their place.
    return curve;
}

} // namespace Zelk::Cooker::Detail
