#pragma once
// The ordered elements of a package or folder, and groups.

#include "data/container/ItemPositions.h"
#include "package/content/ContentObjectBase.h"
#include "package/content/Tree.h"

#include <QStringList>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMData::Content {

// The ordered elements of a package or folder.
struct Content : ContainerList<ContentObjectBase>
{
    QLM_CONTENT_META
    // "group", "resource", "resourceScene", "graph" and "function", tested in that order;
    // then the data factories of the component registry (MDL graphs); null for any other name,
    // which the reader names as an element the folder does not take.
    Data::BaseObject* createChild(QStringView elementName) const override;
    QStringList elementNames() const override;
    bool acceptsChild(const Data::BaseObject* child) const override;

    // The elements with this identifier, in list order; package URLs resolve through it.
    // The index is rebuilt on the first lookup after the list or an identifier changed.
    const std::vector<ContentObjectBase*>& elementsNamed(const std::string& identifier) const;
    // Every change inside an element of a large package asks for the element's position.
    std::int64_t indexOf(const Data::BaseObject* child) const override;

protected:
    void changed() override
    {
        ++m_revision;
        m_positions.invalidate();
    }

private:
    std::uint64_t m_revision = 0; // one more at every change of the list or of an identifier
    mutable std::unordered_map<std::string, std::vector<ContentObjectBase*>> m_byIdentifier;
    mutable std::optional<std::uint64_t> m_indexedRevision;
    Data::ItemPositions m_positions;
};

// A folder; it visits its uid before its identifier.
struct Group : ContentObjectBase
{
    QLM_CONTENT_STRUCT(Group)
    using DescMeta_ = MetaTag<"desc", true>;
    using MetadataMeta = MetaTag<"metadata", true>;

    StringMember<DescMeta_> desc;
    MetaBinder<Tree, MetadataMeta> metadata;
    Content content;
};

} // namespace Zelk::QLMData::Content
