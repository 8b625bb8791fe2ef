#pragma once
// Follows the compositing graph an instance's "path" designates as packages come and go.

#include "data/object/BaseObject.h"

#include <functional>
#include <memory>
#include <string>

namespace Zelk::Data {
template <class T>
class Attribute;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {

// Follows the compositing graph that a package URL attribute (an instance's "path")
// designates among the open packages above it. The graph is resolved when the attribute is
// attached, again whenever the attribute changes, and again when the open packages change
// while the followed graph is out of the data tree or none is followed: a graph that leaves
// the tree (its listeners are stripped there) is let go, and one that comes (back) into it —
// undo of its deletion, a package opened — is taken up. Each change of the followed graph is
// announced with the graph that is followed now (null while none).
class GraphReferenceFollower
{
public:
    using GraphBox = Data::DataPointerBox<QLMData::Content::Graph>;
    using Changed = std::function<void(QLMData::Content::Graph* graph)>;

    explicit GraphReferenceFollower(Changed changed);
    ~GraphReferenceFollower();
    GraphReferenceFollower(const GraphReferenceFollower&) = delete;
    GraphReferenceFollower& operator=(const GraphReferenceFollower&) = delete;

    // The compositing graph the URL designates from the packages list above the anchor; empty
    // outside a packages list or when the URL names no compositing graph.
    static GraphBox resolve(const Data::BaseObject& anchor, const std::string& url);

    // Follows the graph the attribute designates (announced when there is one).
    void attach(Data::Attribute<std::string>& path);
    // The graph followed now; empty while the path designates none in the tree.
    const GraphBox& getGraph() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Zelk::QLMDataControl
