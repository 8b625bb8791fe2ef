#pragma once
// Package resources: external and embedded data, scenes and their material maps.

#include "package/content/Attributes.h"
#include "package/content/ContentObjectBase.h"
#include "package/content/Options.h"
#include "package/content/Tree.h"

namespace Zelk::QLMData::Content {

// The resource data is a file outside the package.
struct ExternalCopy : ContainerStruct
{
    QLM_CONTENT_STRUCT(ExternalCopy)
    using filenameMeta_ = MetaTag<"filename", false, Data::FilePathConversion>;

    StringMember<filenameMeta_> filename;
};

// The resource data embedded as Base64 text of the compressed bytes.
struct BinEmbedded : ContainerStruct
{
    QLM_CONTENT_STRUCT(BinEmbedded)
    using datalengthMeta_ = MetaTag<"datalength">;
    using formatMeta_ = MetaTag<"format", true>;
    using strdataMeta_ = MetaTag<"strdata">;

    // Length of the uncompressed data.
    UnsignedMember<datalengthMeta_> datalength;
    MetaBinder<AttributeWithDefault<unsigned int, 0>, formatMeta_> format;
    StringMember<strdataMeta_> strdata;
};

// The graph used as a material, by package URL.
struct Material : ContainerStruct
{
    QLM_CONTENT_STRUCT(Material)
    using QLMGraphURLMeta_ = MetaTag<"qlmGraphUrl", false, Data::PackageUrlConversion>;

    StringMember<QLMGraphURLMeta_> qlmGraphUrl;
};

struct UVSetMaterialMapEntry : ContainerStruct
{
    QLM_CONTENT_STRUCT(UVSetMaterialMapEntry)
    using UVTilesMeta_ = MetaTag<"uvTiles", true>;

    StringMember<UVTilesMeta_> uvTiles;
    Material material;
};

// Settings attached to a graph, by package URL.
struct OptionsByUrlMapEntry : ContainerStruct
{
    QLM_CONTENT_STRUCT(OptionsByUrlMapEntry)
    using UrlMeta_ = MetaTag<"url", false, Data::PackageUrlConversion>;

    StringMember<UrlMeta_> url;
    Tree tree;
};

struct OptionsByUrlMap : ContainerList<OptionsByUrlMapEntry>
{
    QLM_CONTENT_META
};

// The material mapping of one UV set.
struct UVSetMaterialMap : ContainerStruct
{
    QLM_CONTENT_STRUCT(UVSetMaterialMap)
    using EntriesMeta_ = MetaTag<"entries", true>;
    using OptionsByGraphMeta_ = MetaTag<"optionsByGraph", true>;

    MetaBinder<ContainerList<UVSetMaterialMapEntry>, EntriesMeta_> entries;
    MetaBinder<OptionsByUrlMap, OptionsByGraphMeta_> optionsByGraph;
};

struct UVSetMaterialMapList : ContainerList<UVSetMaterialMap>
{
    QLM_CONTENT_META
};

// The mapping of one scene material, by name.
struct SceneMaterialMapEntry : ContainerStruct
{
    QLM_CONTENT_STRUCT(SceneMaterialMapEntry)
    using SceneMaterialNameMeta_ = MetaTag<"sceneMaterialName">;

    StringMember<SceneMaterialNameMeta_> sceneMaterialName;
    UVSetMaterialMapList uvSetMaterialMapList;
};

struct SceneMaterialMap : ContainerList<SceneMaterialMapEntry>
{
    QLM_CONTENT_META
};

using ResourceSource = ContainerUnion<ExternalCopy, BinEmbedded>;

// A file that graphs use: bitmap, font, scene ...
struct Resource : ContentObjectBase
{
    QLM_CONTENT_STRUCT(Resource)
    using TypeMeta_ = MetaTag<"type">;
    using ColorSpaceMeta_ = MetaTag<"colorSpace", true>;
    using PremultipliedAlphaMeta_ = MetaTag<"premultipliedAlpha", true>;
    using formatMeta_ = MetaTag<"format">;
    using CookedFormatMeta_ = MetaTag<"cookedFormat", true>;
    using CookedQualityMeta_ = MetaTag<"cookedQuality", true>;
    using filepathMeta_ = MetaTag<"filepath", false, Data::FilePathConversion>;
    using AttributesMeta_ = MetaTag<"attributes", true>;
    using SourceMeta_ = MetaTag<"source", true>;
    using OptionsMeta_ = MetaTag<"options", true>;
    using TreeMeta_ = MetaTag<"tree", true>;
    using MetadataMeta = MetaTag<"metadata", true>;

    StringMember<TypeMeta_> type;
    StringMember<ColorSpaceMeta_> colorSpace;
    // True by default; written only when false.
    MetaBinder<AttributeWithDefault<bool, 1>, PremultipliedAlphaMeta_> premultipliedAlpha;
    StringMember<formatMeta_> format;
    UnsignedMember<CookedFormatMeta_> cookedFormat;
    MetaBinder<Attribute<Vec<float, 1>>, CookedQualityMeta_> cookedQuality;
    StringMember<filepathMeta_> filepath;
    MetaBinder<Attributes, AttributesMeta_> attributes;
    MetaBinder<ResourceSource, SourceMeta_> source;
    MetaBinder<Options, OptionsMeta_> options;
    MetaBinder<Tree, TreeMeta_> tree;
    MetaBinder<Tree, MetadataMeta> metadata;
};

// A scene resource: the resource members, then the scene's material mapping.
struct ResourceScene : Resource
{
    QLM_CONTENT_STRUCT(ResourceScene)
    using IsUdimMeta_ = MetaTag<"isUdim", true>;

    BoolMember<IsUdimMeta_> isUdim;
    SceneMaterialMap sceneMaterialMap;
};

} // namespace Zelk::QLMData::Content
