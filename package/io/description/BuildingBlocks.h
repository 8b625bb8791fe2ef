#pragma once
// What the description readers build content with: uids, folders, package URLs, compiled-graph marks.

#include "data/listener/Listener.h"
#include "package/io/description/QLMASMDocument.h"

#include <QString>
#include <QStringList>

#include <boost/any.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Zelk::Data {
class ContainerUnionBase;
}

namespace Zelk::QLMData::Content {
struct Content;
struct SpotColorInfo;
struct ContentObjectBase;
struct Graph;
struct Package;
struct ParamInput;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// The uid draw of read content: the time in seconds plus a process-wide counter, redrawn
// while it is 0 or taken.
uint32_t drawUid(const std::function<bool(uint32_t)>& isTaken);
// A uid that no content object of the package holding the list uses.
uint32_t generatePackageUid(const QLMData::Content::Content& list);
// A uid that no dependency of the package uses.
uint32_t generateDependencyUid(const QLMData::Content::Package& package);

// Appends a read folder, graph or resource (owned from now on) with a fresh uid; an
// identifier a sibling has already gets "_1", "_2" ... after the identifier it came with.
void appendContentObject(QLMData::Content::Content& list, QLMData::Content::ContentObjectBase* child);

// appendContentObject for many objects: the package's uids are indexed once, and each list's
// identifiers when an object is first appended to it, so that n appends cost n log n whatever
// the names (a file may name one resource thousands of times). Nothing else may append to the
// package meanwhile.
class ContentAppender
{
public:
    explicit ContentAppender(QLMData::Content::Content& list);
    void append(QLMData::Content::ContentObjectBase* child);
    // Appends to another list of the same package.
    void append(QLMData::Content::Content& list, QLMData::Content::ContentObjectBase* child);

private:
    struct Names
    {
        std::set<std::string> identifiers;
        // Per identifier as read, the first "_n" not yet tried.
        std::map<std::string, int> nextSuffix;
    };
    Names& names(QLMData::Content::Content& list);

    QLMData::Content::Content& m_list;
    std::map<const QLMData::Content::Content*, Names> m_names;
    std::set<uint32_t> m_uids;
};

// The content list to hold the object that the last segment names: the folders of the
// other segments are found, or made, below list. A segment that names anything but a
// folder (a graph, a resource) ends the walk there.
// Folders are appended through `appender` when one is given.
QLMData::Content::Content& findOrCreateParentFolder(QLMData::Content::Content& list, const QStringList& segments,
                                                    ContentAppender* appender = nullptr);

// The segments of a "pkg:///" URL without its query and fragment; none for other URLs.
std::optional<QStringList> parsePackageUrl(const QString& url);

// Marks a graph read from a compiled assembly and keeps the assembly with it.
class CompiledGraphListener : public Data::ListenerBase
{
public:
    // The graph's marker, made and attached (owned by the graph) when it has none.
    static CompiledGraphListener* get(QLMData::Content::Graph* graph);

    bool isOwnedByObject() const override { return true; }
    Data::ListenerPriority priority() const override { return Data::HighestListenerPriority; }
    int messageMask() const override { return 2; }
    void onDataMessage(const Data::DataMessage&) override {}

    void setDocument(std::shared_ptr<QLMASMDocument> document) { m_document = std::move(document); }
    const std::shared_ptr<QLMASMDocument>& document() const { return m_document; }

private:
    explicit CompiledGraphListener(QLMData::Content::Graph* graph);

    Data::DataPointerBox<QLMData::Content::Graph> m_graph;
    std::shared_ptr<QLMASMDocument> m_document;
};

// The graph's first marker, or null.
CompiledGraphListener* findCompiledGraphListener(const QLMData::Content::Graph* graph);

// Installs the parsed value as the input's default, as the constant class C; a colour also
// sets the spot-colour data. Throws boost::bad_any_cast for a value of another kind.
template <class C>
bool setDefaultValueFromAny(QLMData::Content::ParamInput* input, const boost::any& value);

// Installs the value in the union (a default value or a preset's value) as the constant
// that the type flags call for; false for a type without a constant. Throws
// boost::bad_any_cast for a value of another kind.
bool installValueByType(unsigned typeFlags, Data::ContainerUnionBase& target, QLMData::Content::SpotColorInfo& spot,
                        const boost::any& value);

} // namespace Zelk::QLMDataControl
