/*
 * Rewrites three kinds of node data in a package in place, without history entries. The row at the
 * end points to updateToEngineV4, which runs three passes over the same package one after the
 * other. Two passes subclass DataVisitor and override the hook for the object they change; the
 * third hands a callback to a generic tree walk. The passes share just the package and the
 * message: each keeps its own count of changed objects and gives it to addCountNote once its walk
 * is over.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include "core/messages/Msg.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValueMaking.h"
#include "package/content/components/DataVisitor.h"
#include "package/content/Package.h"
#include "package/nodes/FilterBuilders.h"
#include "control/updaters/framework/DataTreeWalk.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

const char* const packageEngineV4Context = "Zelk::QLMDataControl::PackageUpdaterEngineV4";

// The prefix must be marked with QT_TRANSLATE_NOOP under the same "QObject" context that is looked
// up here; otherwise no translation is found and Qt returns the source text. A pass that changed
// nothing leaves no note, and a null message is accepted.
void addCountNote(const QSharedPointer<Core::Msg>& message, const char* prefix, uint32_t count)
{
    if (message && count != 0)
        message->addChild(QCoreApplication::translate("QObject", prefix) + QString::number(count),
                          Core::Msg::Important);
}

class PackageVisitorEngineV4BlendNode : public QLMData::DataVisitor
{
public:
    using DataVisitor::DataVisitor;

    uint32_t count = 0;

protected:
    // Looks for the first parameter named "opacity" and stops there. Removing and renaming both
    // count as one modified node; a filter without that parameter is left alone and not counted.
    void visitBlendFilter(CompFilter* filter) override
    {
        for (auto it = filter->parameters.begin(); it != filter->parameters.end(); ++it) {
            auto* parameter = static_cast<Parameter*>(*it);
            if (parameter->name.value() != "opacity")
                continue;
            // An image drives the connected input: the constant has nothing left to scale.
            if (isOpacityConnected(Data::findAncestor<CompNode>(filter)))
                filter->parameters.eraseWithoutHistory(it);
            else
                parameter->name.setValueWithoutHistory("opacitymult");
            ++count;
            // Returning at once matters after the erase: the iterator may no longer be valid, so
            // the loop must not advance it.
            return;
        }
    }

private:
    // The connections belong to the enclosing node, not to the filter, which is why the caller
    // looks up the ancestor first. Without such a node the input counts as unconnected, and the
    // parameter is renamed and keeps its value.
    static bool isOpacityConnected(const CompNode* node)
    {
        if (!node)
            return false;
        for (const Data::BaseObject* item : node->connections)
            if (static_cast<const Connection*>(item)->identifier.value() == "opacity")
                return true;
        return false;
    }
};

class PackageVisitorEngineV4FXMapQuadrantInputs : public QLMData::DataVisitor
{
public:
    using DataVisitor::DataVisitor;

    uint32_t count = 0;

protected:
    // Moves the image number out of the pattern value. With the first image pattern at 256, a
    // stored 258 gives index 258 - 256 = 2 and leaves pattern 1. Since 1 lies below that bound, a
    // second run doesn't match again.
    void visitFxMapData(FxMapData* data) override
    {
        if (data->type.value() != "paramset")
            return;
        bool changed = false;
        unsigned int index = 0;
        for (Data::BaseObject* item : data->parameters) {
            auto* parameter = static_cast<Parameter*>(item);
            auto* pattern = parameter->paramValue.valueAs<ConstantValueInt32>();
            if (parameter->name.value() != "patterntype" || !pattern ||
                pattern->value() < QLMData::Desc::fxMapFirstImagePattern)
                continue;
            index = pattern->value() - QLMData::Desc::fxMapFirstImagePattern;
            pattern->setValueWithoutHistory(1);
            changed = true;
        }
        // Without an image pattern an "imageindex" already present keeps its value, and none is
        // added.
        if (!changed)
            return;
        Parameter* imageIndex = nullptr;
        for (Data::BaseObject* item : data->parameters)
            if (static_cast<Parameter*>(item)->name.value() == "imageindex") {
                imageIndex = static_cast<Parameter*>(item);
                break;
            }
        if (!imageIndex) {
            imageIndex = new Parameter;
            imageIndex->name.setValueWithoutHistory("imageindex");
            imageIndex->paramValue.setValueWithoutHistory(QLMData::makeConstantValue(index));
            data->parameters.pushBackWithoutHistory(imageIndex);
        } else if (auto* value = imageIndex->paramValue.valueAs<ConstantValueInt32>()) {
            value->setValueWithoutHistory(index);
        }
        ++count;
    }
};

class PackageVisitorEngineV4FunctionSamplers
{
public:
    struct CBData
    {
        uint32_t count = 0;
    };

    static bool visitObject(Data::BaseObject* object, CBData& data)
    {
        if (auto* node = dynamic_cast<FuncNode*>(object)) {
            const bool lum = convertSampler(node, "samplelum");
            const bool col = convertSampler(node, "samplecol");
            if (lum || col)
                ++data.count;
        }
        return true;
    }

private:
    // The name serves twice: it must match the node's function and then the datum that holds its
    // value. True means the node was changed. A datum that doesn't hold a one-component integer,
    // such as one already converted, gives false and stays as it is.
    static bool convertSampler(FuncNode* node, const std::string& name)
    {
        if (node->function.value() != name)
            return false;
        for (Data::BaseObject* item : node->funcDatas) {
            auto* data = static_cast<FuncData*>(item);
            if (data->name.value() != name)
                continue;
            const auto* single = data->constantValue.valueAs<ConstantValueInt1>();
            if (!single)
                return false;
            Data::Vec<int, 2> pair;
            // The old value becomes the first component: a stored 3 gives a pair starting with 3.
            pair[0] = single->value()[0];
            data->constantValue.setValueWithoutHistory(QLMData::makeConstantValue(pair));
            return true;
        }
        // A sampler node without the datum gets one holding a default pair, and counts as changed
        // too.
        node->funcDatas.pushBackWithoutHistory(QLMData::makeFuncData(name, Data::Vec<int, 2>{}));
        return true;
    }
};

void updateBlendNodes(Package* package, const QSharedPointer<Core::Msg>& message)
{
    PackageVisitorEngineV4BlendNode visitor(package, message);
    visitor.run(package, message);
    addCountNote(message, QT_TRANSLATE_NOOP("QObject", "Blend Node modified: "), visitor.count);
}

void updateFXMapQuadrants(Package* package, const QSharedPointer<Core::Msg>& message)
{
    PackageVisitorEngineV4FXMapQuadrantInputs visitor(package, message);
    visitor.run(package, message);
    addCountNote(message, QT_TRANSLATE_NOOP("QObject", "FXMaps Quadrant modified: "), visitor.count);
}

void updateFunctionSamplers(Package* package, const QSharedPointer<Core::Msg>& message)
{
    PackageVisitorEngineV4FunctionSamplers::CBData data;
    UpdaterTools::Data::recForAllChildren(
        package,
        [&](Data::BaseObject* object) { return PackageVisitorEngineV4FunctionSamplers::visitObject(object, data); },
        UpdaterTools::Data::AfterChildren);
    addCountNote(message, QT_TRANSLATE_NOOP("QObject", "Function Samplers modified: "), data.count);
}

bool updateToEngineV4(Package* package, const QString&, const QSharedPointer<Core::Msg>& message, Core::ProgressCB*)
{
    // A null package is the one case that gives false; a package with nothing to change still
    // gives true.
    if (!package)
        return false;
    updateBlendNodes(package, message);
    updateFXMapQuadrants(package, message);
    updateFunctionSamplers(package, message);
    return true;
}

} // namespace

const PackageUpdateRow engineV4Update{packageEngineV4Context, "Engine V4",
                                      "Change Blend Node opacity value.<br>FX-Map's Quadrant Input Image enum "
                                      "value.<br>Functions's SampleNum and SampleCol value type.",
                                      &updateToEngineV4};

} // namespace Zelk::QLMDataControl
