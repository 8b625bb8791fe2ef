/*
 * Wraps one graph output, and separately one root output, for reading, undoable editing and change
 * signals. Texts, uid and channels live on the graph output itself, while format, mipmaps and user
 * tags live on a root output that is looked up by uid on each call. Both controllers hold their
 * object in a pointer box and test it before use, so getters fall back to an empty text or 0 and
 * setters do nothing. Signals come from listeners on the data, not from the setters, so a change
 * made elsewhere raises them too.
 */
#include "control/qlm/controllers/parameters/OutputController.h"

#include "control/qlm/controllers/parameters/SiblingIdentifier.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QObject>

namespace Zelk::QLMDataControl {

using QLMData::Content::GraphOutput;
using QLMData::Content::RootOutput;

// The output must not be null: its usages and attributes are reached directly here, without the
// test the other methods make.
OutputController::OutputController(GraphOutput* output)
    : m_output(output)
    , m_usages(std::make_unique<UsagesController>(&output->usages))
{
    // The text is read again from the output when the listener fires, so slots get the current
    // value.
    m_identifierListener.connect([this](const Data::DataMessage&) { identifierChanged(getIdentifier()); });
    m_labelListener.connect([this](const Data::DataMessage&) { labelChanged(getLabel()); });
    m_outputListener.connect([this](const Data::DataMessage&) { changed(); });
    output->identifier.addListener(&m_identifierListener);
    output->attributes.label.addListener(&m_labelListener);
    // This listener covers what lies below the output, so an identifier or label edit raises
    // changed as well as its own signal.
    output->addListener(&m_outputListener);
}

OutputController::~OutputController() = default;

QString OutputController::getIdentifier() const
{
    return m_output ? QString::fromStdString(m_output->identifier.value()) : QString();
}

QString OutputController::getLabel() const
{
    return m_output ? QString::fromStdString(m_output->attributes.label.value()) : QString();
}

QString OutputController::getDescription() const
{
    return m_output ? QString::fromStdString(m_output->attributes.description.value()) : QString();
}

QString OutputController::getGroup() const
{
    return m_output ? QString::fromStdString(m_output->group.value()) : QString();
}

QString OutputController::getVisibleIfCondition() const
{
    return m_output ? QString::fromStdString(m_output->visibleIf.value()) : QString();
}

unsigned int OutputController::getUid() const
{
    return m_output ? m_output->uid.value() : 0;
}

unsigned int OutputController::getType() const
{
    return m_output ? m_output->channels.value() : 0;
}

std::optional<int> OutputController::getIndex() const
{
    // An output taken out of the tree has no meaningful position, so it gets no index, which
    // callers can tell apart from index 0.
    if (!m_output || !m_output->isInDataTree())
        return std::nullopt;
    const auto* list = Data::findAncestor<QLMData::Content::GraphOutputsList>(m_output.get());
    if (!list)
        return std::nullopt;
    return static_cast<int>(list->indexOf(m_output.get()));
}

// Links the two halves of an output: a root output belongs to it when its output value equals the
// output's uid. The search starts at the graph that encloses the output, so an output outside any
// graph has no match.
RootOutput* OutputController::findRootOutput() const
{
    const auto* graph = m_output ? Data::findAncestor<QLMData::Content::Graph>(m_output.get()) : nullptr;
    if (!graph)
        return nullptr;
    for (Data::BaseObject* item : graph->root.rootOutputs) {
        auto* rootOutput = static_cast<RootOutput*>(item);
        // The first match decides. For uid 7 and root outputs naming 3, 7, 7, the second is taken;
        // if that one is not in a data tree the answer is null and the third is not tried.
        if (rootOutput->output.value() == m_output->uid.value())
            return rootOutput->isInDataTree() ? rootOutput : nullptr;
    }
    return nullptr;
}

// 0 is also the answer when there is no root output; findRootOutput tells the two cases apart.
unsigned int OutputController::getTextureFormat() const
{
    const RootOutput* rootOutput = findRootOutput();
    return rootOutput ? rootOutput->format.value() : 0;
}

unsigned int OutputController::getMipmap() const
{
    const RootOutput* rootOutput = findRootOutput();
    return rootOutput ? rootOutput->mipmaps.value() : 0;
}

QString OutputController::getUserTags() const
{
    const RootOutput* rootOutput = findRootOutput();
    return rootOutput ? QString::fromStdString(rootOutput->usertag.value()) : QString();
}

void OutputController::setIdentifier(const QString& identifier)
{
    if (!m_output)
        return;
    // The identifier written is the one uniqueSiblingIdentifier returns, which can differ from the
    // argument. Callers that need the final text should read getIdentifier afterwards.
    const QString valid = uniqueSiblingIdentifier(*m_output, identifier);
    writeAttribute(m_output->identifier, valid.toStdString(), QObject::tr("Set identifier of graph output"));
}

void OutputController::setLabel(const QString& label)
{
    if (m_output)
        writeAttribute(m_output->attributes.label, label.toStdString(), QObject::tr("Set label of graph output"));
}

void OutputController::setDescription(const QString& description)
{
    if (m_output)
        writeAttribute(m_output->attributes.description, description.toStdString(),
                       QObject::tr("Set description of output"));
}

void OutputController::setGroup(const QString& group)
{
    if (m_output)
        writeAttribute(m_output->group, group.toStdString(), QObject::tr("Set group of graph output"));
}

void OutputController::setVisibleIfCondition(const QString& condition)
{
    if (m_output)
        writeAttribute(m_output->visibleIf, condition.toStdString(),
                       QObject::tr("Set visibleIf expression of graph output"));
}

// Writes to the root output, while this controller's listeners sit on the graph output. True means
// that a root output was found, not that the value differed from before.
bool OutputController::setTextureFormat(unsigned int format)
{
    RootOutput* rootOutput = findRootOutput();
    if (!rootOutput)
        return false;
    writeAttribute(rootOutput->format, format, QObject::tr("Set Texture Format of output"));
    return true;
}

bool OutputController::setMipmap(unsigned int mipmap)
{
    RootOutput* rootOutput = findRootOutput();
    if (!rootOutput)
        return false;
    writeAttribute(rootOutput->mipmaps, mipmap, QObject::tr("Set mipmaps of output"));
    return true;
}

bool OutputController::setUserTags(const QString& tags)
{
    // Looked up anew for each write and not kept, since root outputs can come and go while this
    // controller lives.
    RootOutput* rootOutput = findRootOutput();
    if (!rootOutput)
        return false;
    writeAttribute(rootOutput->usertag, tags.toStdString(), QObject::tr("Set user tags of output"));
    return true;
}

// Takes the root output directly instead of finding it by uid. It attaches no listeners, so it
// reports no changes.
RootOutputController::RootOutputController(RootOutput* rootOutput)
    : m_rootOutput(rootOutput)
{
}

unsigned int RootOutputController::getUid() const
{
    // This is the uid of the graph output that the root output names, the same value
    // findRootOutput compares.
    return m_rootOutput ? m_rootOutput->output.value() : 0;
}

unsigned int RootOutputController::getFormat() const
{
    return m_rootOutput ? m_rootOutput->format.value() : 0;
}

unsigned int RootOutputController::getMipmaps() const
{
    return m_rootOutput ? m_rootOutput->mipmaps.value() : 0;
}

void RootOutputController::setFormat(unsigned int format)
{
    if (m_rootOutput)
        writeAttribute(m_rootOutput->format, format, QStringLiteral("Debug: set format of root output"));
}

void RootOutputController::setMipmaps(unsigned int mipmaps)
{
    if (m_rootOutput)
        writeAttribute(m_rootOutput->mipmaps, mipmaps, QStringLiteral("Debug: set mipmaps level of root output"));
}

} // namespace Zelk::QLMDataControl
