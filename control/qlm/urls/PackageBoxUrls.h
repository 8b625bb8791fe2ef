#pragma once

// File URLs of package objects: the package file's local path followed by the uids that
// lead to the object ("/pkg.qlm/<graph uid>/<node uid>"), an output of a compositing node
// adding the query item "compOutput". A package never saved is "C:/<package id>". Apart
// from the "pkg:///" URLs of PkgUrl.

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

#include <QUrl>

namespace Zelk::QLMDataControl {

class PackagesListManager;

// The package list that names the packages (not owned; the registered one or the caller's
// own); null makes every package lookup fail.
using PackagesListManagerPtr = const PackagesListManager*;
template <class T>
using Box = Data::DataPointerBox<T>;

QUrl getPackageUrl(const PackagesListManagerPtr& manager, const Box<QLMData::Content::Package>& package);
Box<QLMData::Content::Package> getPackageFromUrl(const PackagesListManagerPtr& manager, const QUrl& url);

QUrl getUrlFromBox(const PackagesListManagerPtr& manager, const Box<QLMData::Content::Graph>& graph);
QUrl getUrlFromBox(const PackagesListManagerPtr& manager, const Box<QLMData::Content::Resource>& resource);
QUrl getUrlFromGraphOutput(const PackagesListManagerPtr& manager, const Box<QLMData::Content::GraphOutput>& output);
QUrl getUrlFromCompNode(const PackagesListManagerPtr& manager, const Box<QLMData::Content::CompNode>& node);
QUrl getUrlFromCompOutput(const PackagesListManagerPtr& manager, const Box<QLMData::Content::CompOutput>& output);

Box<QLMData::Content::Graph> getGraphFromUrl(const PackagesListManagerPtr& manager, const QUrl& url);
Box<QLMData::Content::Resource> getResourceFromUrl(const PackagesListManagerPtr& manager, const QUrl& url);
Box<QLMData::Content::GraphOutput> getGraphOutputFromUrl(const PackagesListManagerPtr& manager, const QUrl& url);
Box<QLMData::Content::CompNode> getCompNodeFromUrl(const PackagesListManagerPtr& manager, const QUrl& url);
Box<QLMData::Content::CompOutput> getCompOutputFromUrl(const PackagesListManagerPtr& manager, const QUrl& url);

// Through the registered data components, in registration order.
Box<Data::BaseObject> findBoxForUrl(const QUrl& url);
QUrl findUrlForBox(const Box<Data::BaseObject>& box);

} // namespace Zelk::QLMDataControl
