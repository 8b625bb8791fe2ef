/*
 * Finds a graph's element in the description stored with a compiled assembly and turns its
 * children into plain input and output records. readCompiledGraph takes the whole path, from the
 * graph's listener to its document, the stored bytes, the element that matches the URL and finally
 * the records; readCompiledPhysicalSize uses only the URL lookup. Both sides of the URL comparison
 * are first brought to one spelling. Missing elements travel on as null elements, so an unknown
 * graph or an absent section ends as an empty list.
 */
#include "rendering/graph/CompiledGraphReadBack.h"

#include "control/qlm/urls/PkgUrl.h"
#include "package/io/description/BuildingBlocks.h"
#include "package/io/description/QLMASMDescription.h"
#include "package/io/description/QLMASMDocument.h"

#include <QStringList>

namespace Dyx::DataRendering {

namespace {

namespace Dc = Zelk::QLMDataControl;

QString normalisedProxyUrl(QString url)
{
    Dc::PkgUrl::removeDependency(url);
    return url.replace(QStringLiteral(":///"), QStringLiteral("://"));
}

QString normalisedGraphUrl(QString url)
{
    if (url.startsWith(QStringLiteral("pkg://")) && !url.startsWith(QStringLiteral("pkg:///")))
        url.replace(0, 6, QStringLiteral("pkg:///"));
    return url.replace(QStringLiteral(":///"), QStringLiteral("://"));
}

QDomElement firstChild(const QDomElement& element, const char* tag)
{
    // A null element in gives a null element out, so callers can chain lookups and leave the test
    // to the end of the chain.
    return element.isNull() ? QDomElement() : element.firstChildElement(QLatin1String(tag));
}

} // namespace

DescriptionElementList::DescriptionElementList(QDomElement parent, QString itemTag)
    : m_parent(std::move(parent))
    , m_itemTag(std::move(itemTag))
{
}

int DescriptionElementList::count()
{
    // Zero stands both for "not counted yet" and for "no items", so an empty list is searched
    // again by each call. Once a count above zero is found it is kept, and elements added later
    // are not noticed.
    if (m_count == 0 && !m_parent.isNull())
        for (QDomElement e = m_parent.firstChildElement(m_itemTag); !e.isNull(); e = e.nextSiblingElement(m_itemTag))
            ++m_count;
    return m_count;
}

QDomElement DescriptionElementList::item(int position) const
{
    if (m_parent.isNull())
        return {};
    // Each call walks from the first sibling again, so reading a list by position costs quadratic
    // time: four items take 0 + 1 + 2 + 3 = 6 steps between siblings. Running off the end leaves
    // the null element that the caller is promised.
    QDomElement e = m_parent.firstChildElement(m_itemTag);
    for (int k = 0; k < position && !e.isNull(); ++k)
        e = e.nextSiblingElement(m_itemTag);
    return e;
}

QDomElement findCompiledGraphElement(const std::shared_ptr<Dc::QLMASMDocument>& document, const QString& proxyUrl)
{
    if (!document)
        return {};
    const QString wanted = normalisedProxyUrl(proxyUrl);
    const QDomElement root = document->description.firstChildElement(QStringLiteral("qlmdescription"));
    DescriptionElementList graphs(firstChild(root, "graphs"), QStringLiteral("graph"));
    for (int k = 0, n = graphs.count(); k < n; ++k) {
        const QDomElement graph = graphs.item(k);
        // The raw attribute: the description reader's accessor already rewrites "pkg://".
        const std::optional<QString> url = Dc::readStringAttribute(graph, QStringLiteral("pkgurl"));
        // An element without the attribute is passed over, and of several that match the first one
        // wins. The comparison is exact, including case.
        if (url && normalisedGraphUrl(*url) == wanted)
            return graph;
    }
    return {};
}

std::vector<CookedGraphInput> readDescriptionInputs(const QDomElement& graph)
{
    std::vector<CookedGraphInput> inputs;
    if (graph.isNull())
        return inputs;
    DescriptionElementList items(firstChild(graph, "inputs"), QStringLiteral("input"));
    // An upper bound: incomplete items are skipped below, so the list may end shorter than the
    // section.
    inputs.reserve(std::size_t(items.count()));
    for (int k = 0, n = items.count(); k < n; ++k) {
        const QDomElement item = items.item(k);
        const std::optional<QString> identifier = Dc::readStringAttribute(item, QStringLiteral("identifier"));
        const std::optional<unsigned> uid = Dc::readUIntAttribute(item, QStringLiteral("uid"));
        // Tests presence, not value: a uid of 0 is accepted, while an input without an identifier
        // or a readable uid is left out and the others are still read.
        if (!identifier || !uid)
            continue;
        CookedGraphInput input;
        input.identifier = *identifier;
        input.uid = *uid;
        input.pkgUrl = Dc::readStringAttribute(item, QStringLiteral("pkgurl")).value_or(QString());
        inputs.push_back(std::move(input));
    }
    return inputs;
}

std::vector<CookedGraphOutput> readDescriptionOutputs(const QDomElement& graph)
{
    std::vector<CookedGraphOutput> outputs;
    // No null test is needed for the graph: firstChild passes the null on, the count is then 0 and
    // the loop does not run.
    DescriptionElementList items(firstChild(graph, "outputs"), QStringLiteral("output"));
    outputs.reserve(std::size_t(items.count()));
    for (int k = 0, n = items.count(); k < n; ++k) {
        const QDomElement item = items.item(k);
        const std::optional<QString> identifier = Dc::readStringAttribute(item, QStringLiteral("identifier"));
        const std::optional<unsigned> uid = Dc::readUIntAttribute(item, QStringLiteral("uid"));
        const std::optional<unsigned> format = Dc::readUIntAttribute(item, QStringLiteral("format"));
        const std::optional<unsigned> width = Dc::readUIntAttribute(item, QStringLiteral("width"));
        const std::optional<unsigned> height = Dc::readUIntAttribute(item, QStringLiteral("height"));
        const std::optional<unsigned> mipmaps = Dc::readUIntAttribute(item, QStringLiteral("mipmaps"));
        // All six must be present, since a partly described output is dropped whole instead of
        // being filled with defaults. A width of 0 that is written out still passes.
        if (!identifier || !uid || !format || !width || !height || !mipmaps)
            continue;
        // The description writer gives "dynamicsize" only when it is set: absent means no,
        // any text but yes/on/no/off drops the output.
        const std::optional<bool> dynamicSize = Dc::readFlagAttribute(item, QStringLiteral("dynamicsize"));
        if (item.hasAttribute(QStringLiteral("dynamicsize")) && !dynamicSize)
            continue;
        CookedGraphOutput output;
        output.pkgUrl = Dc::readStringAttribute(item, QStringLiteral("pkgurl")).value_or(QString());
        // Only an absent attribute reaches the fallback here, because unreadable text has already
        // dropped the output.
        output.dynamicSize = dynamicSize.value_or(false);
        output.identifier = identifier->toStdString();
        output.uid = *uid;
        output.format = int(*format);
        output.width = int(*width);
        output.height = int(*height);
        output.mipmaps = int(*mipmaps);
        outputs.push_back(std::move(output));
    }
    return outputs;
}

CookedGraph readCompiledGraph(const Zelk::QLMData::Content::Graph* graph, const QString& proxyUrl)
{
    CookedGraph result;
    const Dc::CompiledGraphListener* listener = graph ? Dc::findCompiledGraphListener(graph) : nullptr;
    if (!listener || !listener->document())
        return result;
    // This copy of the shared pointer keeps the document alive during the reading, whatever the
    // listener does with its own.
    const std::shared_ptr<Dc::QLMASMDocument> document = listener->document();
    result.binary = document->assemblyData.toStdString();
    // Without stored bytes the description is not consulted, so inputs and outputs never come
    // without a binary. The reverse can happen: bytes whose description lacks proxyUrl are
    // returned with both lists empty.
    if (result.binary.empty())
        return result;
    const QDomElement element = findCompiledGraphElement(document, proxyUrl);
    result.inputs = readDescriptionInputs(element);
    result.outputs = readDescriptionOutputs(element);
    return result;
}

std::optional<std::array<float, 3>> readCompiledPhysicalSize(const std::shared_ptr<Dc::QLMASMDocument>& document,
                                                             const QString& proxyUrl)
{
    return Dc::QLMASMDescription::getPhysicalSize(findCompiledGraphElement(document, proxyUrl));
}

} // namespace Dyx::DataRendering
