#pragma once
// The package list, the data root, its packages and their dependencies.

#include "package/content/Content.h"
#include "package/content/Options.h"

namespace Zelk::QLMData::Content {

// A package that this package uses.
struct Dependency : ContainerStruct
{
    QLM_CONTENT_STRUCT(Dependency)
    using FilenameMeta_ = MetaTag<"filename", false, Data::FilePathConversion>;
    using UidMeta_ = MetaTag<"uid", true>;
    using TypeMeta_ = MetaTag<"type">;
    using FileUIDMeta_ = MetaTag<"fileUID">;
    using VersionUIDMeta_ = MetaTag<"versionUID">;

    // A file URL, or "?himself" for the package itself.
    StringMember<FilenameMeta_> filename;
    UidMember<UidMeta_> uid;
    StringMember<TypeMeta_> type;
    UnsignedMember<FileUIDMeta_> fileUID;
    UnsignedMember<VersionUIDMeta_> versionUID;
};

// One package: the root element of a package file.
struct Package : ContainerStruct
{
    QLM_CONTENT_STRUCT(Package)
    using IdentifierMeta = MetaTag<"identifier">;
    using DescMeta = MetaTag<"desc", true>;
    using FormatVersionMeta = MetaTag<"formatVersion">;
    using UpdaterVersionMeta = MetaTag<"updaterVersion", true>;
    using FeatureVersionMeta = MetaTag<"featureVersions", true>;
    using FileUIDMeta = MetaTag<"fileUID">;
    using VersionUIDMeta = MetaTag<"versionUID">;
    using MetadataMeta = MetaTag<"metadata", true>;
    using DependenciesMeta = MetaTag<"dependencies">;

    // Declared in this order; featureVersions is visited after versionUID.
    StringMember<IdentifierMeta> identifier;
    StringMember<DescMeta> desc;
    StringMember<FormatVersionMeta> formatVersion;
    StringMember<UpdaterVersionMeta> updaterVersion;
    MetaBinder<Options, FeatureVersionMeta> featureVersions;
    // Text here, unlike a dependency's number.
    StringMember<FileUIDMeta> fileUID;
    UnsignedMember<VersionUIDMeta> versionUID;
    MetaBinder<Tree, MetadataMeta> metadata;
    MetaBinder<ContainerList<Dependency>, DependenciesMeta> dependencies;
    Content content;
};

struct PackagesListContent : ContainerList<Package>
{
    QLM_CONTENT_META
};

// The root of the live data tree: the open packages.
struct PackagesList : ContainerStruct
{
    QLM_CONTENT_STRUCT(PackagesList)
    using IdentifierMeta_ = MetaTag<"identifier">;

    bool isDataRoot() const override { return true; }

    StringMember<IdentifierMeta_> identifier;
    PackagesListContent content;
};

} // namespace Zelk::QLMData::Content
