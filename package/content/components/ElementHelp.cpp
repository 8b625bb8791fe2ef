/*
 * Builds the help record of a content element from a translated title and sentence for its kind
 * and from the element's own texts. getElementHelp finds the kind by dynamic casts and passes the
 * object to the getter for that kind; the getters answer an empty box with an empty record. The
 * constructors clear blank texts, while getters that assign title directly bypass that step.
 */
#include "package/content/components/ElementHelp.h"

#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

#include <QCoreApplication>
#include <QObject>

namespace Zelk::QLMData {

namespace {

// The literal is itself the lookup key, spacing and markup included, so an edited sentence no
// longer finds its translations; Qt then returns the text as given.
QString packagesText(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Packages", text);
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Graphs, functions and resources describe themselves in their attributes.
template <class T>
ElementHelp attributedHelp(const T& element, const char* title, const char* help)
{
    // Title and help are keys for packagesText; identifier, description and label are the
    // element's own texts and stay untranslated. T needs an attributes member, which groups and
    // packages lack, so those two fill their records themselves.
    return ElementHelp(packagesText(title), packagesText(help), fromUtf8(element.identifier.value()),
                       fromUtf8(element.attributes.description.value()), fromUtf8(element.attributes.label.value()));
}

} // namespace

// Returns the text untouched at its first character that is neither space nor line feed: "  a "
// keeps its spaces, while two spaces and a line feed become empty. Tabs count as content, and an
// empty text comes back as a null QString.
QString blankToEmpty(const QString& text)
{
    for (const QChar character : text)
        if (character != QLatin1Char(' ') && character != QLatin1Char('\n'))
            return text;
    return QString();
}

ElementHelp::ElementHelp(const QString& title, const QString& help)
    : title(blankToEmpty(title))
    , help(blankToEmpty(help))
{
}

ElementHelp::ElementHelp(const QString& title, const QString& help, const QString& identifier,
                         const QString& description, const QString& label)
    : title(blankToEmpty(title))
    , help(blankToEmpty(help))
    , identifier(blankToEmpty(identifier))
    , description(blankToEmpty(description))
    , label(blankToEmpty(label))
{
}

ElementHelp getGraphHelp(const HelpBox<Content::Graph>& graph)
{
    if (!graph)
        return {};
    return attributedHelp(*graph, "Graph", "A Quelm must contain at least one Graph");
}

ElementHelp getFunctionHelp(const HelpBox<Content::Function>& function)
{
    if (!function)
        return {};
    return attributedHelp(*function, "Function",
                          "<b>Function</b> is a graph with typed inputs which returns  a typed value");
}

ElementHelp getResourceHelp(const HelpBox<Content::Resource>& resource)
{
    if (!resource)
        return {};
    return attributedHelp(*resource, "Resource", "<b>Resource</b> refer to imported or embedded resource");
}

ElementHelp getGroupHelp(const HelpBox<Content::Group>& group)
{
    if (!group)
        return {};
    // A folder's description comes from its desc member, and its label stays empty.
    return ElementHelp(packagesText("Folder"), packagesText("<b>Folder</b> help organize the Quelms within a package"),
                       fromUtf8(group->identifier.value()), fromUtf8(group->desc.value()), QString());
}

ElementHelp getPackageHelp(const HelpBox<Content::Package>& package, const QString& fileName)
{
    if (!package)
        return {};
    return ElementHelp(packagesText("Package"),
                       packagesText("<b>Package</b>. A Package can contain one or several graphs"), fileName,
                       fromUtf8(package->desc.value()), QString());
}

ElementHelp getPackagesListHelp(const HelpBox<Content::PackagesList>& packages)
{
    if (!packages)
        return {};
    return ElementHelp(packagesText("Packages"), packagesText("Packages"), QString(), QString(), QString());
}

ElementHelp getParamValueHelp(const HelpBox<Content::ParamValue>& value)
{
    if (!value)
        return {};
    // A value outside functions has a null ancestor here, which getFunctionHelp's own test turns
    // into an empty record.
    return getFunctionHelp(Data::findAncestor<Content::Function>(value.get()));
}

ElementHelp getSceneMaterialMapEntryHelp(const HelpBox<Content::SceneMaterialMapEntry>& entry)
{
    ElementHelp help;
    // An entry that has left the live tree gets an empty title. The name is assigned as it is, so
    // one made of spaces is not cleared.
    if (entry && entry->isInDataTree())
        help.title = fromUtf8(entry->sceneMaterialName.value());
    return help;
}

ElementHelp getGUIObjectHelp(const HelpBox<Content::GUIObject>& object)
{
    ElementHelp help;
    if (!object || !object->isInDataTree())
        return help;
    // The type is tested first, so a pin whose frame is visible is still titled Pin. The
    // comparison is exact and case-sensitive.
    if (object->type.value() == "PIN")
        help.title = QObject::tr("Pin");
    else if (object->isFrameVisible.value())
        help.title = QObject::tr("Frame");
    else
        help.title = QObject::tr("Comment");
    return help;
}

ElementHelp getElementHelp(const Data::DataPointerBox<Data::BaseObject>& box)
{
    // A null object fails each cast below and ends in the empty record. Packages are not among the
    // casts: getPackageHelp also needs a file name, which the object alone does not supply.
    Data::BaseObject* object = box.get();
    if (auto* graph = dynamic_cast<Content::Graph*>(object))
        return getGraphHelp(graph);
    if (auto* resource = dynamic_cast<Content::Resource*>(object))
        return getResourceHelp(resource);
    if (auto* function = dynamic_cast<Content::Function*>(object))
        return getFunctionHelp(function);
    if (auto* group = dynamic_cast<Content::Group*>(object))
        return getGroupHelp(group);
    if (auto* value = dynamic_cast<Content::ParamValue*>(object))
        return getParamValueHelp(value);
    if (auto* packages = dynamic_cast<Content::PackagesList*>(object))
        return getPackagesListHelp(packages);
    if (auto* entry = dynamic_cast<Content::SceneMaterialMapEntry*>(object))
        return getSceneMaterialMapEntryHelp(entry);
    if (auto* guiObject = dynamic_cast<Content::GUIObject*>(object))
        return getGUIObjectHelp(guiObject);
    return {};
}

} // namespace Zelk::QLMData
