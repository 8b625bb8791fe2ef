#pragma once
// The controller of one package resource: its attributes, its file and its resolvers per UV tile.

// moc cannot read <compare>, which the tile type needs; moc only needs its name.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif
#include "data/listener/Listener.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/resources/Resolver.h"
#include "control/qlm/resources/UVTileOperations.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <optional>
#include <string>

namespace Zelk::QLMData::Content {
struct CompFilter;
struct CompNode;
struct Parameter;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

class AttributesController;

// The controller of one package resource, attached to it and owned by it: its attributes,
// the file behind it, and one resolver per UV tile, created on demand and cached weakly.
// A change of the file path or source makes every live resolver drop its bytes and check
// its file again.
class ResourceListener : public QObject, public Data::ListenerDeaf
{
    Q_OBJECT

public:
    using ResourceBox = Data::DataPointerBox<QLMData::Content::Resource>;
    using TreeBox = Data::DataPointerBox<QLMData::Content::Tree>;

    explicit ResourceListener(const QLMData::Content::Resource& resource);
    ~ResourceListener() override;

    // The resource's listener, attached first when missing; null for an empty handle or a
    // resource outside the live data tree.
    static ResourceListener* sGetListener(const ResourceBox& resource);
    static ResourceListener* sFindListener(const QLMData::Content::Resource& resource);
    // 0 linked, 1 external copy, 2 embedded; the handle must not be empty.
    static int sGetSourceKind(const ResourceBox& resource);

    // Compositing nodes that use a resource name it by package URL in one string parameter
    // of their own: "bitmapresourcepath" of bitmap nodes and graph-input nodes, and the
    // vector, mask and font parameters of svg, blend and text nodes. Nothing is logged; a
    // lookup that finds nothing answers null, none or an empty handle.
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
    using NodeBox = Data::DataPointerBox<QLMData::Content::CompNode>;
    static const char* sGetFilterResourceParameterName(const QLMData::Content::CompFilter& filter);
    static const char* sGetResourceParameterName(const QLMData::Content::CompNode& node);
    // The first parameter of that name; null when its value is a function graph.
    static const QLMData::Content::Parameter* sGetResourceParameter(const QLMData::Content::CompNode& node);
    // The parameter's text (a package URL, or a font name for text nodes), which may be empty;
    // none for a value that is not a text or a node outside the live data tree.
    static std::optional<std::string> sGetResourcePath(const NodeBox& node);
    // The object itself when it is a resource; for a live node, the live resource its path
    // designates, resolved from root.
    static ResourceBox sGetNodeResource(const ObjectBox& root, const ObjectBox& object);
    // The resource the URL designates from root, live or not.
    static ResourceBox sResolveResource(const Data::BaseObject* root, const QString& url);
    static ResourceBox sResolveResource(const ObjectBox& root, const QString& url);
    // Whether the object is a live resource of this type.
    static bool sIsResourceOfType(const ObjectBox& object, const std::string& type);

    const ResourceBox& getResource() const { return resource; }
    const TreeBox& getTree() const { return tree; }
    QString getIdentifier() const;
    uint32_t getUid() const;
    std::string getType() const;
    QString getFormat() const;
    std::string getColorSpace() const;
    bool getPremultipliedAlpha() const;
    unsigned int getCookedFormat() const;
    float getCookedQuality() const;
    // The copied file's path for an external copy, else the resource's file path.
    QString getFilePath() const;
    int getSourceKind() const;
    bool hasSource() const;
    // The file path holds a "$(" variable.
    bool isUdim() const;

    // The tile's resolver; a resource that is not UDIM has one for every tile.
    ResolverHandle getResolver(const Core::UVTileCoordinate& tile);
    bool exists();
    bool reloadAll();

    QList<Core::UVTileCoordinate> getUdimTiles() const;
    QStringList getUdimFilePaths() const;

    // Edits (ResourceEdits.cpp), each one undoable command even for the value already
    // stored. relocate: a linked resource takes the path and its suffix as format, an
    // external copy only the copy's file name; an embedded resource is left as it is.
    void relocate(const QString& newPath);
    void setColorSpace(const std::string& colorSpace);
    void setCookedFormat(unsigned int format);
    void setCookedQuality(float quality);
    void setPremultipliedAlpha(bool premultiplied);

signals:
    void contentChanged();
    void cookingAttributeChanged();

private:
    void onSourceChanged(const Data::DataMessage& message);
    void onCookingAttributeChanged(const Data::DataMessage& message);
    void useTile(const Core::UVTileCoordinate& tile);
    void unuseTile(const Core::UVTileCoordinate& tile);
    void purge();
    void releaseAll();
    bool isLive() const;

    Data::ListenerBridge<7, 2> filePathListener;
    Data::ListenerBridge<7, 3> sourceListener;
    Data::ListenerBridge<7, 2> cookingListener;
    ResourceBox resource;
    TreeBox tree;
    QHash<Core::UVTileCoordinate, std::weak_ptr<std::unique_ptr<Resolver>>> resolvers;
    std::list<ResolverHandle> usedResolvers;
    std::unique_ptr<AttributesController> attributesController;
};

} // namespace Zelk::QLMDataControl
