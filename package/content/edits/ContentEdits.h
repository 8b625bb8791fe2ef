#pragma once

// Undoable additions of package children, packages, graph interfaces, presets, options and
// GUI objects. Each runs inside the caller's modification: the new element is built whole
// outside the tree and inserted in one recorded step, so one undo removes it whole. An
// empty handle adds nothing and gives null. An index at or beyond the end appends.

#include "data/object/SecuredObject.h"

#include <boost/any.hpp>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <string>

namespace Zelk::Data {
class BaseObject;
class ModificationContext;
template <class T>
class ContainerList;
} // namespace Zelk::Data

namespace Zelk::QLMData {

namespace Content {
struct Function;
struct GraphInputsList;
struct GraphOutput;
struct Graph;
struct Group;
struct GUIObject;
struct Option;
struct Options;
struct Package;
struct PackagesList;
struct ParamInput;
struct Preset;
struct PresetInput;
struct Resource;
struct RootOutput;
struct RootOutputList;
struct Usage;
} // namespace Content

using Data::ModificationContext;
template <class T>
using Box = Data::DataPointerBox<T>;

// Package children: parent is a package or a folder. The element gets a uid unused in the
// package and its identifier sanitized and made unique among the parent's children.
Content::Group* addGroup(ModificationContext& context, const Box<Data::BaseObject>& parent, const QString& identifier,
                         const QString& description, std::size_t index);
Content::Graph* addGraph(ModificationContext& context, const Box<Data::BaseObject>& parent, const QString& identifier,
                         const QString& description, std::size_t index);
Content::Function* addFunction(ModificationContext& context, const Box<Data::BaseObject>& parent,
                               const QString& identifier, const QString& description, std::size_t index);
Content::Resource* addLinkedResource(ModificationContext& context, const Box<Data::BaseObject>& parent,
                                     const QString& identifier, const std::string& type, const std::string& format,
                                     const QString& filePath, std::size_t index);
// The resource's source is an external copy of the file named copyFileName.
Content::Resource* addExternalLinkedResource(ModificationContext& context, const Box<Data::BaseObject>& parent,
                                             const QString& identifier, const std::string& type,
                                             const std::string& format, const QString& filePath,
                                             const QString& copyFileName, std::size_t index);
// The data embedded as Base64 text of its compressed bytes.
Content::Resource* addBinEmbeddedResource(ModificationContext& context, const Box<Data::BaseObject>& parent,
                                          const QString& identifier, const std::string& type,
                                          const std::string& format, const QByteArray& data, std::size_t index);

// A new package with the identifier as given.
Content::Package* addPackage(ModificationContext& context, const Box<Content::PackagesList>& packages,
                             const QString& identifier, const QString& description, std::size_t index);
// Appends a detached package (taken over), renamed when another package of the list
// carries its identifier.
Content::Package* addPackage(ModificationContext& context, const Box<Content::PackagesList>& packages,
                             Content::Package* package);

// uid 0 draws a fresh uid against the list's uid index; another uid is kept unchecked.
Content::ParamInput* addGraphInput(ModificationContext& context, const Box<Content::GraphInputsList>& inputs,
                                   unsigned int type, bool isConnectable, const QString& identifier, unsigned int uid,
                                   std::size_t index);
// With an enabled root, the output's root output goes in first, at the same index.
Content::GraphOutput* addGraphOutput(ModificationContext& context, const Box<Content::Graph>& graph,
                                     const QString& identifier, unsigned int uid, std::size_t index);
Content::RootOutput* addRootOutput(ModificationContext& context, const Box<Content::RootOutputList>& rootOutputs,
                                   const Content::GraphOutput& output);
Content::Usage* addUsage(ModificationContext& context, const Box<Data::ContainerList<Content::Usage>>& usages,
                         const std::string& name, const std::string& colorSpace, const std::string& components);
Content::Preset* addPreset(ModificationContext& context, const Box<Content::Graph>& graph, const std::string& label);
// The value is set as setPresetInputValue does; a value that does not fit leaves it empty.
Content::PresetInput* addPresetInput(ModificationContext& context, const Box<Content::Preset>& preset,
                                     unsigned int uid, const std::string& identifier, const boost::any& value,
                                     unsigned int type);
Content::Option* addOption(ModificationContext& context, const Box<Content::Options>& options,
                           const std::string& name, const std::string& value);
// The value as text with 6 significant digits ('g').
Content::Option* addOption(ModificationContext& context, const Box<Content::Options>& options,
                           const std::string& name, float value);
// One usage description: name, components, colour space.
struct UsageRecord
{
    std::string name;
    std::string components;
    std::string colorSpace;
};
// Empties the usage list and fills it with new usages, in order. Always true.
bool replaceUsages(ModificationContext& context, const Box<Data::ContainerList<Content::Usage>>& usages,
                   const QList<UsageRecord>& records);

Content::GUIObject* addGUIObject(ModificationContext& context, const Box<Data::ContainerList<Content::GUIObject>>& list,
                                 const std::string& guiName, const std::string& type, const std::string& dependency);

} // namespace Zelk::QLMData
