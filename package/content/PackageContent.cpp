// Element records, constructors and member walks of the package-level classes.

#include "package/content/Attributes.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

#include "core/components/ComponentsTable.h"
#include "data/container/ElementByName.h"
#include "data/xml/DataFactory.h"

namespace Zelk::QLMData::Content {

QLM_DEFINE_CONTENT_STRUCT(Option, "option", false, name, value)
QLM_DEFINE_CONTENT_META(Options, "options", false)

QLM_DEFINE_CONTENT_META(Tree, "tree", true)

Data::BaseObject* Tree::createChild(QStringView elementName) const
{
    return Data::createElementByName<TreeList, TreeValueStr, TreeValueUrl>(elementName);
}

QStringList Tree::elementNames() const
{
    // Names the same three types as createChild. The two lists have to change together, or a kind
    // would be announced but not built, or built but not announced.
    return Data::elementNamesOf<TreeList, TreeValueStr, TreeValueUrl>();
}

QLM_DEFINE_CONTENT_STRUCT(TreeList, "treelist", false, name, tree)
QLM_DEFINE_CONTENT_STRUCT(TreeValueStr, "treestr", false, name, value)
QLM_DEFINE_CONTENT_STRUCT(TreeValueUrl, "treeurl", false, name, value)

QLM_DEFINE_CONTENT_STRUCT(Icon, "icon", false, datalength, format, strdata)
QLM_DEFINE_CONTENT_STRUCT(Attributes, "attributes", true, category, label, author, authorURL, tags, description,
                          usertags, icon, hideInLibrary, physicalSize)

QLM_DEFINE_CONTENT_META(Content, "content", false)

// The element kinds of a folder that the content model builds itself, in the order they are tested.
#define QLM_CONTENT_KINDS Group, Resource, ResourceScene, Graph, Function

Data::BaseObject* Content::createChild(QStringView elementName) const
{
    // The built-in kinds come first, so a factory is asked only for a name that none of them
    // matches.
    if (Data::BaseObject* child = Data::createElementByName<QLM_CONTENT_KINDS>(elementName))
        return child;

    // Element kinds of other models come from their registered factories.
    const auto factories = Core::ComponentsTable::getAll<Data::DataFactory>();
    for (const auto& factory : factories) {
        Data::BaseObject* made = factory->createObject(const_cast<Content*>(this), elementName);
        if (!made || made->parent())
            continue; // not made, or owned elsewhere
        if (acceptsChild(made))
            return made;
        // The refused object has no parent and no caller will see it, so it is freed here before
        // the next factory is tried.
        delete made;
    }
    return nullptr;
}

QStringList Content::elementNames() const
{
    // Lists the built-in kinds only; names that just a factory can build are not in the result.
    return Data::elementNamesOf<QLM_CONTENT_KINDS>();
}

#undef QLM_CONTENT_KINDS

bool Content::acceptsChild(const Data::BaseObject* child) const
{
    return dynamic_cast<const ContentObjectBase*>(child) != nullptr;
}

// Looks up a grouping of the children by identifier that is rebuilt when the list's revision has
// moved on. Children named a, b and a give two entries under a, in list order. The reference
// points into that grouping, so a later rebuild ends its use.
const std::vector<ContentObjectBase*>& Content::elementsNamed(const std::string& identifier) const
{
    if (m_indexedRevision != m_revision) {
        m_byIdentifier.clear();
        for (Data::BaseObject* child : *this) {
            if (auto* element = dynamic_cast<ContentObjectBase*>(child))
                m_byIdentifier[element->identifier.value()].push_back(element);
        }
        m_indexedRevision = m_revision;
    }
    // An unknown identifier gets this one shared empty vector, which keeps the returned reference
    // valid and adds no entry to the map.
    static const std::vector<ContentObjectBase*> none;
    const auto found = m_byIdentifier.find(identifier);
    return found == m_byIdentifier.end() ? none : found->second;
}

std::int64_t Content::indexOf(const Data::BaseObject* child) const
{
    return m_positions.find(*this, child);
}

// A rename leaves the list's items as they are, so the list that holds the element is told here;
// elementsNamed groups by this text. The path goes from the identifier to its element and on to
// the element's parent; a detached element has no list above it and nothing happens.
void ElementIdentifier::valueChanged()
{
    if (BaseObject* element = parent())
        if (auto* list = dynamic_cast<Data::ContainerListBase*>(element->parent()))
            list->markChanged();
}

QLM_DEFINE_CONTENT_STRUCT(Group, "group", false, uid, identifier, desc, metadata, content)

QLM_DEFINE_CONTENT_STRUCT(Dependency, "dependency", false, filename, uid, type, fileUID, versionUID)
QLM_DEFINE_CONTENT_STRUCT(Package, "package", false, identifier, desc, formatVersion, updaterVersion, fileUID,
                          versionUID, featureVersions, metadata, dependencies, content)
QLM_DEFINE_CONTENT_META(PackagesListContent, "content", false)
QLM_DEFINE_CONTENT_STRUCT(PackagesList, "packageslist", false, identifier, content)

} // namespace Zelk::QLMData::Content
