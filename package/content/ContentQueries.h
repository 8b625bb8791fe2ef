#pragma once

// Small read-only questions about the content tree, and one list edit.

#include "data/object/SecuredObject.h"

#include <string>
#include <vector>

namespace Zelk::Data {
class BaseObject;
class ContainerListBase;
class ModificationContext;
} // namespace Zelk::Data

namespace Zelk::QLMData {

namespace Content {
struct Content;
} // namespace Content

using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

struct Variable
{
    std::string name;
    unsigned int type = 0;
};

// A built-in function-graph variable of the function descriptions. contexts: 1 any
// function graph, 2 FX-map graphs, 4 functions of pixel-processor nodes.
struct BuiltInVariable
{
    std::string name;
    unsigned int type = 0;
    unsigned int contexts = 0;
};

// What a function graph at the object may read: the non-connectable inputs of the
// enclosing graph (or function) whose type shares a bit with mask, then the built-in
// variables of the object's contexts whose type equals mask. Mask 0 stands for every
// non-image type and then admits every built-in variable. Nothing outside the live tree or
// outside any graph and function.
std::vector<Variable> getAvailableVariables(const ObjectBox& box, unsigned int mask,
                                            const std::vector<BuiltInVariable>& builtIns);

// Whether ancestor's object is a proper ancestor of other's object.
bool isAncestorOf(const ObjectBox& ancestor, const ObjectBox& other);
// Whether the box holds an object of the live data tree.
bool isAlive(const ObjectBox& box);

// The children list of a package or a folder; null for any other object.
Content::Content* contentOf(Data::BaseObject* object);

// Inserts the detached object before the reference object of the list, or appends it when
// the reference is empty or not an item of the list.
ObjectBox insertBeforeOrAppend(Data::ModificationContext& context, Data::ContainerListBase& list,
                               const ObjectBox& reference, Data::BaseObject* object);

} // namespace Zelk::QLMData
