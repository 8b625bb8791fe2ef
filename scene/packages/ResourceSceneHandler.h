#pragma once
// The scene handler of one scene resource of a package.

#include "data/listener/Listener.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/resources/Resolver.h"
#include "scene/load/SceneHandler.h"

#include <QByteArray>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <mutex>

namespace Zelk::QLMDataControl {

class ResourceListener;

// The scene handler of one scene resource of a package: its scene comes from the file the
// resource's resolver finds or, for a resource with a source entry, from the bytes the
// resolver holds. A change of what it would load announces a new version; a change of the
// resource's isUdim flag goes straight onto the scene already loaded.
class ResourceSceneHandler : public SceneLoad::SceneHandler
{
    Q_OBJECT
public:
    using ResourceSceneBox = Data::DataPointerBox<QLMData::Content::ResourceScene>;

    // What the handler loads at present.
    struct SourceState
    {
        QByteArray format;
        QByteArray data;
        QString filePath;
        bool hasSource = false;
        bool isUdim = false;

        bool operator==(const SourceState& other) const = default;
    };

    // The resource must be alive.
    explicit ResourceSceneHandler(const ResourceSceneBox& resource);
    ~ResourceSceneHandler() override;

    // MurmurHash3 of the source's bytes; 0 when there is nothing to read.
    std::uint64_t getContentHash() override;
    // While the resource exists.
    bool isValid() override;
    // Empty without a loader registry, for empty source bytes and for a preview shape (this
    // build has no preview shapes: they are built as USD stages).
    std::shared_ptr<SceneGraph::Scene> loadScene(const SceneGraph::SceneOptions& options,
                                                 const QSharedPointer<SceneLoad::SceneLoaderMgr>& loaders,
                                                 const QSharedPointer<Core::AbstractProgressManager>& progress) override;

    SourceState getSourceState() const;

private:
    void onResolverChanged();
    void onIsUdimChanged();
    void updateResolver();
    ResourceListener* getResourceListener() const;
    bool readSourceState(SourceState& state);

    Data::ListenerBridge<7, 2> isUdimListener;
    mutable std::mutex mutex;
    ResourceSceneBox resource;
    SourceState state;
    ResolverHandle resolver = std::make_shared<std::unique_ptr<Resolver>>();
    boost::signals2::scoped_connection resolverConnection;
};

} // namespace Zelk::QLMDataControl
