#pragma once
// The controller of one compositing graph output: texts, texture format, tags and usages.

#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/parameters/UsagesController.h"

#include <QString>

#include <boost/signals2/signal.hpp>

#include <memory>
#include <optional>

namespace Zelk::QLMDataControl {

// One output of a compositing graph: its identifier, label, description, group and
// visible-if condition, the texture format, mipmaps and user tags that the graph's root
// output of the same uid keeps, and the controller of its usages.
class OutputController
{
public:
    explicit OutputController(QLMData::Content::GraphOutput* output);
    ~OutputController();
    OutputController(const OutputController&) = delete;
    OutputController& operator=(const OutputController&) = delete;

    boost::signals2::signal<void(const QString&)> identifierChanged;
    boost::signals2::signal<void(const QString&)> labelChanged;
    // Any change below the output.
    boost::signals2::signal<void()> changed;

    const Data::DataPointerBox<QLMData::Content::GraphOutput>& getGraphOutput() const { return m_output; }
    UsagesController* getUsagesController() const { return m_usages.get(); }

    // Empty texts and 0 once the output is gone.
    QString getIdentifier() const;
    QString getLabel() const;
    QString getDescription() const;
    QString getGroup() const;
    QString getVisibleIfCondition() const;
    unsigned int getUid() const;
    // The channels (type flags); 1 when never set.
    unsigned int getType() const;
    // The position among the graph's outputs; none for an output out of the live tree.
    std::optional<int> getIndex() const;
    unsigned int getTextureFormat() const;
    unsigned int getMipmap() const;
    QString getUserTags() const;

    void setIdentifier(const QString& identifier);
    void setLabel(const QString& label);
    void setDescription(const QString& description);
    void setGroup(const QString& group);
    void setVisibleIfCondition(const QString& condition);
    // False, with no command, when the graph has no live root output of the output's uid.
    bool setTextureFormat(unsigned int format);
    bool setMipmap(unsigned int mipmap);
    bool setUserTags(const QString& tags);

    // The graph's first root output naming the output, live, or null.
    QLMData::Content::RootOutput* findRootOutput() const;

private:
    Data::DataPointerBox<QLMData::Content::GraphOutput> m_output;
    std::unique_ptr<UsagesController> m_usages;
    Data::ListenerBridge<7, Data::ValueChanged> m_identifierListener;
    Data::ListenerBridge<7, Data::ValueChanged> m_labelListener;
    Data::ListenerBridge<7, Data::ChildModified> m_outputListener;
};

// One root output of a compositing graph: its texture format and mipmaps.
class RootOutputController
{
public:
    explicit RootOutputController(QLMData::Content::RootOutput* rootOutput);

    const Data::DataPointerBox<QLMData::Content::RootOutput>& getRootOutput() const { return m_rootOutput; }
    // 0 once the root output is gone.
    unsigned int getUid() const;
    unsigned int getFormat() const;
    unsigned int getMipmaps() const;
    // "Debug: set format of root output", "Debug: set mipmaps level of root output".
    void setFormat(unsigned int format);
    void setMipmaps(unsigned int mipmaps);

private:
    Data::DataPointerBox<QLMData::Content::RootOutput> m_rootOutput;
};

} // namespace Zelk::QLMDataControl
