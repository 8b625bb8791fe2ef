#pragma once

// The help record of a content element: its kind, a sentence on that kind, and its own
// identifier, description and label. Kind texts are translated in the contexts
// "Zelk::QLMData::Desc::Packages", "...::Filters" and "...::Functions".

#include "data/object/SecuredObject.h"

#include <QString>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMData {

namespace Content {
struct Function;
struct Graph;
struct Group;
struct GUIObject;
struct Package;
struct PackagesList;
struct ParamValue;
struct Resource;
struct SceneMaterialMapEntry;
} // namespace Content

// A text that is only spaces and line feeds, but not empty, becomes empty.
QString blankToEmpty(const QString& text);

struct ElementHelp
{
    ElementHelp() = default;
    // Every text passes through blankToEmpty.
    ElementHelp(const QString& title, const QString& help);
    ElementHelp(const QString& title, const QString& help, const QString& identifier, const QString& description,
                const QString& label);

    QString title;
    QString help;
    QString identifier;
    QString description;
    QString label;
};

template <class T>
using HelpBox = Data::DataPointerBox<T>;

ElementHelp getGraphHelp(const HelpBox<Content::Graph>& graph);
ElementHelp getFunctionHelp(const HelpBox<Content::Function>& function);
ElementHelp getResourceHelp(const HelpBox<Content::Resource>& resource);
ElementHelp getGroupHelp(const HelpBox<Content::Group>& group);
// identifier: the name of the package's file (its controller knows it), not the package's
// identifier.
ElementHelp getPackageHelp(const HelpBox<Content::Package>& package, const QString& fileName);
ElementHelp getPackagesListHelp(const HelpBox<Content::PackagesList>& packages);
// The record of the function that holds the value; empty outside functions.
ElementHelp getParamValueHelp(const HelpBox<Content::ParamValue>& value);
ElementHelp getSceneMaterialMapEntryHelp(const HelpBox<Content::SceneMaterialMapEntry>& entry);
// title: "Pin", "Frame" or "Comment"; empty once the object left the live tree.
ElementHelp getGUIObjectHelp(const HelpBox<Content::GUIObject>& object);

// The record by the object's kind, for the kinds above but packages; any other object
// (nodes, outputs and parameters, whose records come from their controllers) gives an
// empty record.
ElementHelp getElementHelp(const Data::DataPointerBox<Data::BaseObject>& object);

} // namespace Zelk::QLMData
