#pragma once
// Metadata trees: named nodes holding texts and URLs.

#include "package/content/ContentMeta.h"

namespace Zelk::QLMData::Content {

// A named node of a metadata tree.
struct TreeNode : ContainerStruct
{
    using nameMeta_ = MetaTag<"name">;
    StringMember<nameMeta_> name;
};

// A hierarchical list of named values: "metadata" members and the "tree" of resources.
struct Tree : ContainerList<TreeNode>
{
    QLM_CONTENT_META
    // "treelist", "treestr" and "treeurl", tested in that order.
    Data::BaseObject* createChild(QStringView elementName) const override;
    QStringList elementNames() const override;
};

struct TreeList : TreeNode
{
    QLM_CONTENT_STRUCT(TreeList)
    Tree tree;
};

struct TreeValueStr : TreeNode
{
    QLM_CONTENT_STRUCT(TreeValueStr)
    using valueMeta_ = MetaTag<"value">;
    StringMember<valueMeta_> value;
};

struct TreeValueUrl : TreeNode
{
    QLM_CONTENT_STRUCT(TreeValueUrl)
    using valueMeta_ = MetaTag<"value">;
    MetaBinder<UrlAttribute, valueMeta_> value;
};

} // namespace Zelk::QLMData::Content
