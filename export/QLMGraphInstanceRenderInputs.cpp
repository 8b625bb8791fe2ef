/*
 * Gathers from an instance node what a render of its QLM graph needs: input values, the output
 * size and the uids of the outputs to compute. For each graph input,
 * collectQLMGraphInstanceInputs() takes the first value it finds in the common parameters, then in
 * the other parameters, then in the texture linked to the paired node input. Linked images are
 * reached through the evaluator of the node at the other end of the link, and their memory cost is
 * tested before any value is collected. The two find functions name the link that stands in the
 * way, so that a caller can report it.
 */
#include "export/QLMGraphInstanceRenderInputs.h"

#include "core/components/ComponentsTable.h"
#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/CachedSurfaceMgrComponent.h"
#include "image/decoders/DecodeBudget.h"
#include "image/surfaces/Surface.h"
#include "mdl/wrapper/images/Canvas.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "export/MDLGraphNodeEvaluatorBase.h"
#include "export/MDLGraphNodeEvaluatorTexture2d.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "rendering/graph/QLMGraphProxy.h"

#include <algorithm>
#include <optional>
#include <string>

namespace Dyx::MDLDataEvaluation {

using namespace MDLData::Content;
using DataRendering::EngineInputValue;

namespace {

using EngineInputPtr = QSharedPointer<EngineInputValue>;

// Copies the components in order; the vector picks the engine value's vector form instead of its
// scalar one. A Vec<int, 3> of 1, 2, 3 becomes a vector of three ints.
template <class T, int N>
std::vector<T> engineComponents(const Zelk::Data::Vec<T, N>& value)
{
    return std::vector<T>(value.values, value.values + N);
}

// The first parameter of the list named like the input whose value the engine can take.
EngineInputPtr findParameterInput(const DataRendering::CookedGraphInput& input, const ParameterList& parameters)
{
    const std::string identifier = input.identifier.toStdString();
    for (const Zelk::Data::BaseObject* child : parameters) {
        // The cast is unchecked: the list must hold nothing but MDLParameter objects.
        const auto* parameter = static_cast<const MDLParameter*>(child);
        if (parameter->name.value() != identifier || !parameter->value.value())
            continue;
        // A value of a kind the engine cannot take does not end the search; a later parameter of
        // the same name may still fit.
        if (EngineInputPtr value = makeParameterInput(input, *parameter))
            return value;
    }
    return nullptr;
}

// The evaluator of the node linked to the node input of that local identifier; empty without
// link (linked false) or without evaluator.
std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluator> linkedEvaluatorOf(const MDLGraphNodeEvaluatorBase& evaluator,
                                                                         const std::string& local, bool& linked)
{
    // Cleared before the first early return, so the caller's variable is valid on each path.
    linked = false;
    const auto* controller = evaluator.getNodeController();
    const auto* connector = local.empty() || !controller ? nullptr : controller->getInputConnectorByIdentifier(local);
    // Without a controller, an identifier or a matching connector the input counts as unlinked.
    if (!connector || connector->getLinkedConnectors().isEmpty())
        return nullptr;
    // Set before the source is examined. A caller can thus tell an input without a link from a
    // link whose source is of no use, which findUnusableImageLink() depends on.
    linked = true;
    // Only the first link of the connector is followed.
    const auto* source =
        dynamic_cast<const Zelk::QLMDataControl::NodeController*>(connector->getLinkedConnectors().front()->getOwner());
    if (!source)
        return nullptr;
    return MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(Zelk::Data::NodeInstancePath(source->getData().get()),
                                                                        evaluator.context);
}

// The bytes the engine's copy of an image takes: 8-bit colour as it is, 8- and 16-bit grey in
// 16 bits, any other colour in four floats and grey in one.
uint64_t engineImportBytes(const Zelk::Surfaces::SurfaceDesc& desc)
{
    // Three or more channels count as colour, so a two-channel image is sized as grey.
    const bool colour = Zelk::Surfaces::getChannelCount(desc.pixelFormat) >= 3;
    const bool eightBit = Zelk::Surfaces::getPrecisionClass(desc.pixelFormat) == 0;
    const bool sixteenBit = Zelk::Surfaces::getPrecisionClass(desc.pixelFormat) == 1;
    const uint64_t pixelBytes = colour ? (eightBit ? 4 : 16) : (eightBit || sixteenBit ? 2 : 4);
    // The cast widens the product to 64 bits. At 1024 x 1024, 8-bit colour takes 4,194,304 bytes,
    // 16-bit colour 16,777,216 and 8-bit grey 2,097,152; 65536 x 65536 pixels at 16 bytes need
    // 2^36, past what 32 bits hold.
    return uint64_t(desc.width) * desc.height * pixelBytes;
}

// The linked texture's pixels, empty when the link brings none.
std::shared_ptr<Zelk::Surfaces::Surface> linkedTextureSurface(const MDLGraphNodeEvaluatorBase& evaluator,
                                                              const std::string& local, bool& linked)
{
    const auto source = linkedEvaluatorOf(evaluator, local, linked);
    // A link from anything but a 2D texture evaluator gives null pixels while linked stays true.
    const auto* texture = dynamic_cast<const MDLGraphNodeEvaluatorTexture2d*>(source.get());
    return texture ? texture->getSurface() : nullptr;
}

// The pixels of the texture node linked to the node input that the node's bridgings pair
// with the graph input.
EngineInputPtr makeLinkedTextureInput(const MDLGraphNodeEvaluatorBase& evaluator, const DataRendering::CookedGraphInput& input)
{
    // The pairing of graph inputs with node inputs is known to this controller class alone, so
    // other controllers bring no linked image.
    const auto* controller = dynamic_cast<MDLDataControl::MDLGraphNodeControllerQLMGraphInstance*>(evaluator.getNodeController());
    if (!controller)
        return nullptr;
    bool linked = false;
    const std::shared_ptr<Zelk::Surfaces::Surface> surface =
        linkedTextureSurface(evaluator, controller->getLocalIdentifier(input.identifier.toStdString()), linked);
    // Tested again for this very surface, right before it is wrapped for the engine.
    if (!surface || imageLinkBudgetRefusal(*surface))
        return nullptr;
    const QSharedPointer<Zelk::Image::Core::CachedSurfaceMgrComponent> caches =
        Zelk::Core::ComponentsTable::get<Zelk::Image::Core::CachedSurfaceMgrComponent>();
    // Without the cache component the surface is wrapped with a null manager.
    return EngineInputPtr::create(input.uid, std::make_shared<Zelk::Image::Core::CachedSurface>(
                                           caches ? caches->getManager() : nullptr, surface));
}

} // namespace

// Adds up three copies of one image: the decoded pixels, the copy a canvas makes of them and the
// engine's import. The result is the refusal text, or empty when the budget allows the image. A
// 1024 x 1024 image in 8-bit colour with a stride of 4096 counts 4 MiB decoded and 4 MiB for the
// engine, plus the canvas share.
std::optional<std::string> imageLinkBudgetRefusal(const Zelk::Surfaces::Surface& image)
{
    // A negative stride counts by its size: -4096 gives 4096. Cast to unsigned as it is, it would
    // become a huge number and refuse the image.
    const uint64_t decoded = uint64_t(image.desc.stride < 0 ? -image.desc.stride : image.desc.stride) * image.desc.height;
    return Zelk::Image::Checks::decodeBudgetRefusal(
        decoded + Zelk::IRay::Canvas::wrapCopyBytes(image) + engineImportBytes(image.desc), image.desc.width,
        image.desc.height);
}

// The class of the stored value picks the engine value's type; of the input just the uid is used,
// so its declared type is not compared here. A null value fails each cast and ends in the null
// return.
EngineInputPtr makeParameterInput(const DataRendering::CookedGraphInput& input, const MDLParameter& parameter)
{
    const Zelk::Data::BaseObject* value = parameter.value.value();
    const unsigned uid = input.uid;
    // Booleans travel as the integers 1 and 0.
    if (const auto* flag = dynamic_cast<const ValueBool*>(value))
        return EngineInputPtr::create(uid, flag->value() ? 1 : 0);
    // One-component values go over as plain scalars, not as vectors of length one.
    if (const auto* number = dynamic_cast<const ValueInt1*>(value))
        return EngineInputPtr::create(uid, number->value()[0]);
    if (const auto* vector = dynamic_cast<const ValueInt2*>(value))
        return EngineInputPtr::create(uid, engineComponents(vector->value()));
    if (const auto* vector = dynamic_cast<const ValueInt3*>(value))
        return EngineInputPtr::create(uid, engineComponents(vector->value()));
    if (const auto* vector = dynamic_cast<const ValueInt4*>(value))
        return EngineInputPtr::create(uid, engineComponents(vector->value()));
    if (const auto* number = dynamic_cast<const ValueFloat1*>(value))
        return EngineInputPtr::create(uid, number->value()[0]);
    if (const auto* vector = dynamic_cast<const ValueFloat2*>(value))
        return EngineInputPtr::create(uid, engineComponents(vector->value()));
    if (const auto* vector = dynamic_cast<const ValueFloat3*>(value))
        return EngineInputPtr::create(uid, engineComponents(vector->value()));
    if (const auto* vector = dynamic_cast<const ValueFloat4*>(value))
        return EngineInputPtr::create(uid, engineComponents(vector->value()));
    if (const auto* text = dynamic_cast<const ValueString*>(value))
        return EngineInputPtr::create(uid, text->value());
    // Null tells findParameterInput() to go on searching.
    return nullptr;
}

std::optional<std::pair<int, int>> instanceOutputSize(const MDLGraphNodeEvaluatorBase& evaluator)
{
    const auto* controller = evaluator.getNodeController();
    const auto box = controller ? controller->getData() : Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Node>();
    const auto* node = dynamic_cast<const MDLGraphNode*>(box.get());
    const auto* instance = node ? node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>() : nullptr;
    if (!instance)
        return std::nullopt;
    // Among the common parameters, the first "$outputsize" that holds two integers decides; one
    // with another kind of value is passed over. The numbers are returned as stored, so (10, 9)
    // comes back as the pair (10, 9).
    for (const Zelk::Data::BaseObject* child : instance->qlmCommonParameters) {
        const auto* parameter = static_cast<const MDLParameter*>(child);
        if (parameter->name.value() != "$outputsize")
            continue;
        if (const auto* size = dynamic_cast<const ValueInt2*>(parameter->value.value()))
            return std::make_pair(size->value()[0], size->value()[1]);
    }
    return std::nullopt;
}

// An empty optional and an empty table mean different things: the first says that the inputs
// cannot be collected, the second that no graph input has a value of its own.
std::optional<DataRendering::EngineInputTable> collectQLMGraphInstanceInputs(const MDLGraphNodeEvaluatorBase& evaluator,
                                                                            const DataRendering::QLMGraphProxy& proxy)
{
    const auto* controller = evaluator.getNodeController();
    const auto box = controller ? controller->getData() : Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Node>();
    const auto* node = dynamic_cast<const MDLGraphNode*>(box.get());
    if (!node || !node->isInDataTree())
        return std::nullopt;
    // An image the engine would copy past the decode budget fails the node before any render.
    if (findOverBudgetImageLink(evaluator))
        return std::nullopt;
    // Null for another implementation; both parameter lists are then skipped.
    const auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
    DataRendering::EngineInputTable table;
    for (int position = 0; position < proxy.getInputCount(); ++position) {
        const DataRendering::CookedGraphInput& input = proxy.getInput(position);
        EngineInputPtr value;
        if (instance)
            value = findParameterInput(input, instance->qlmCommonParameters);
        if (!value && instance)
            value = findParameterInput(input, instance->qlmParameters);
        // Tried last, so a value stored in either list wins over a linked image.
        if (!value)
            value = makeLinkedTextureInput(evaluator, input);
        // An input without a value gets no entry in the table.
        if (value)
            DataRendering::addEngineInput(table, value);
    }
    return table;
}

namespace {

// The node inputs bridged to image inputs of the graph.
std::vector<std::string> bridgedImageInputs(const MDLGraphNodeEvaluatorBase& evaluator)
{
    // The names keep the order of the node's bridgings, which decides the link that the two find
    // functions report first.
    std::vector<std::string> inputs;
    const auto* controller = dynamic_cast<MDLDataControl::MDLGraphNodeControllerQLMGraphInstance*>(evaluator.getNodeController());
    const MDLGraphNodeImplementationQLMInstance* instance = controller ? controller->getImplementation() : nullptr;
    if (!instance)
        return inputs;
    for (const Zelk::Data::BaseObject* child : instance->inputBridgings) {
        const std::string& local = static_cast<const InputBridging*>(child)->localIdentifier.value();
        // A bridging whose graph input is not found this way is left out, so its link is not
        // tested as an image.
        if (controller->getBridgedQLMEntryInput(local))
            inputs.push_back(local);
    }
    return inputs;
}

} // namespace

std::optional<std::string> findUnusableImageLink(const MDLGraphNodeEvaluatorBase& evaluator)
{
    for (const std::string& local : bridgedImageInputs(evaluator)) {
        bool linked = false;
        const auto source = linkedEvaluatorOf(evaluator, local, linked);
        // An unlinked input is fine. A linked one is unusable when its source is no 2D texture
        // evaluator, or when the texture has a URL but yields no pixels.
        const auto* texture = dynamic_cast<const MDLGraphNodeEvaluatorTexture2d*>(source.get());
        // An empty texture reference stands for no image: the graph's own default is meant.
        if (linked && (!texture || (!texture->getResourceUrl().empty() && !texture->getSurface())))
            return local;
    }
    return std::nullopt;
}

// Returns the node input's identifier with the refusal text of the first image over the budget.
std::optional<std::pair<std::string, std::string>> findOverBudgetImageLink(const MDLGraphNodeEvaluatorBase& evaluator)
{
    for (const std::string& local : bridgedImageInputs(evaluator)) {
        bool linked = false;
        // A link without pixels has no size to test and is passed over; findUnusableImageLink()
        // deals with it.
        if (const auto surface = linkedTextureSurface(evaluator, local, linked))
            if (std::optional<std::string> refusal = imageLinkBudgetRefusal(*surface))
                return std::pair(local, std::move(*refusal));
    }
    return std::nullopt;
}

// Lists the uids in the order of the node's output connectors, each once. With the table {7, 0, 9}
// and linked connectors for the outputs 2, 1, 2 and 0, the result is {9, 7}: 0 is skipped and the
// second 9 is a duplicate. An empty result makes renderQLMGraphInstance() return without
// rendering.
std::vector<std::uint32_t> outputUidsToRender(const MDLGraphNodeEvaluatorBase& evaluator,
                                              const DataRendering::QLMGraphProxy& proxy)
{
    std::vector<std::uint32_t> uids;
    const auto* controller =
        dynamic_cast<const MDLDataControl::MDLGraphNodeControllerQLMGraphInstance*>(evaluator.getNodeController());
    if (!controller)
        return uids;
    // The table follows the graph's outputs; a connector names its output by identifier.
    const std::vector<int>& table = proxy.getOutputUids();
    const auto& connectors = controller->getOutputConnectors();
    for (int position = 0; position < int(connectors.size()); ++position) {
        const Zelk::QLMDataControl::OutputController* output = controller->getBridgedOutput(position);
        // Empty when the connector has no bridged output or that output has no index.
        const std::optional<int> index = output ? output->getIndex() : std::nullopt;
        // Outputs nobody is linked to are not rendered. The size test keeps an index beyond the
        // proxy's table from being read.
        if (connectors.at(position)->getLinkedConnectors().isEmpty() || !index || *index >= int(table.size()))
            continue;
        if (const auto uid = std::uint32_t(table[std::size_t(*index)]);
            uid != 0 && std::find(uids.begin(), uids.end(), uid) == uids.end())
            uids.push_back(uid);
    }
    return uids;
}

} // namespace Dyx::MDLDataEvaluation
