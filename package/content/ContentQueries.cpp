/*
 * Answers questions about the content tree by climbing parents and testing dynamic types. The
 * variable lookup first checks liveness, then takes the enclosing graph or function for its inputs
 * and the kinds of enclosing objects for its built-in contexts. The single edit goes through the
 * caller's modification context.
 */
#include "package/content/ContentQueries.h"

#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"

#include <algorithm>

namespace Zelk::QLMData {

namespace {

// All bits but the lowest two, so a type of 1 or 2 fails the mask test and a type of 4 passes it.
constexpr unsigned int NonImageTypes = 0xFFFFFFFCu;
constexpr unsigned int AnyFunctionGraph = 1;
constexpr unsigned int FxMapGraphs = 2;
constexpr unsigned int PixelProcessorFunctions = 4;

bool isInPixelProcessor(const Data::BaseObject* object)
{
    const Content::CompNode* node = Data::findAncestor<Content::CompNode>(object);
    const auto* filter = node ? node->compImplementation.valueAs<Content::CompFilter>() : nullptr;
    return filter && filter->filter.value() == "pixelprocessor";
}

} // namespace

QLMData::Content::Content* contentOf(Data::BaseObject* object)
{
    if (auto* package = dynamic_cast<Content::Package*>(object))
        return &package->content;
    if (auto* group = dynamic_cast<Content::Group*>(object))
        return &group->content;
    return nullptr;
}

std::vector<Variable> getAvailableVariables(const ObjectBox& box, unsigned int mask,
                                            const std::vector<BuiltInVariable>& builtIns)
{
    std::vector<Variable> variables;
    if (!isAlive(box))
        return variables;
    const Data::BaseObject* object = box.get();
    if (mask == 0)
        mask = NonImageTypes;
    const Content::Graph* graph = Data::findAncestor<Content::Graph>(object);
    const Content::Function* function = Data::findAncestor<Content::Function>(object);
    if (!graph && !function)
        return variables;
    // With both a graph and a function above the object, the graph wins only if that function also
    // encloses the graph, which makes the graph the nearer one. In the other branch function
    // cannot be null, because of the early return above.
    const Data::ContainerList<Content::ParamInput>& inputs =
        graph && (!function || Data::findAncestor<Content::Function>(graph) == function)
            ? static_cast<const Data::ContainerList<Content::ParamInput>&>(graph->paraminputs)
            : function->paraminputs;
    for (Data::BaseObject* item : inputs) {
        const auto* input = static_cast<const Content::ParamInput*>(item);
        if (!input->isConnectable.value() && (input->type.value() & mask) != 0)
            variables.push_back({input->identifier.value(), input->type.value()});
    }
    unsigned int contexts = AnyFunctionGraph;
    if (Data::findAncestor<Content::FxMapGraph>(object))
        contexts |= FxMapGraphs;
    if (isInPixelProcessor(object))
        contexts |= PixelProcessorFunctions;
    // A built-in must equal the mask, while an input needs just one shared bit: with mask 48, an
    // input of type 16 is listed but a built-in of type 16 is not.
    for (const BuiltInVariable& variable : builtIns)
        if ((variable.contexts & contexts) != 0 && (variable.type == mask || mask == NonImageTypes))
            variables.push_back({variable.name, variable.type});
    return variables;
}

bool isAncestorOf(const ObjectBox& ancestor, const ObjectBox& other)
{
    if (!other || !ancestor)
        return false;
    // Starting at the parent keeps an object from counting as its own ancestor.
    for (const Data::BaseObject* current = other->parent(); current; current = current->parent())
        if (current == ancestor.get())
            return true;
    return false;
}

bool isAlive(const ObjectBox& box)
{
    return box && box->isInDataTree();
}

ObjectBox insertBeforeOrAppend(Data::ModificationContext& context, Data::ContainerListBase& list,
                               const ObjectBox& reference, Data::BaseObject* object)
{
    // An empty reference makes this a search for null, so the box is tested again before the
    // position is used.
    const auto position = std::find(list.begin(), list.end(), reference.get());
    if (reference && position != list.end())
        list.insertBefore(context, position, object);
    else
        list.pushBack(context, object);
    return ObjectBox(object);
}

} // namespace Zelk::QLMData
