#include "core/xml/XmlEntityBudget.h"

#include "core/xml/DeviceReread.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QXmlStreamReader>

namespace Zelk::Core {

namespace {

// Longer names are not looked up: no declared entity of a real document has one.
constexpr std::size_t MaxNameLength = 256;

QString budgetText(const char* text)
{
    return QCoreApplication::translate("Zelk::Core::XmlEntityBudget", text);
}

// Calls `found` with the name and length of each reference of `text` ("&name;", with
// `parameters` also "%name;"); returns where a reference cut by the end of the text starts,
// the text's size when none is. A name is what lies up to the next ";": one holding another
// "&" is no name, and the search goes on at that "&".
template <class Found>
std::size_t forEachReference(std::string_view text, bool parameters, Found found)
{
    for (std::size_t at = 0;; ++at) {
        at = parameters ? text.find_first_of("&%", at) : text.find('&', at);
        if (at == std::string_view::npos)
            return text.size();
        const std::string_view after = text.substr(at + 1, MaxNameLength + 1);
        const std::size_t end = after.find(';');
        if (end == std::string_view::npos) {
            if (after.size() <= MaxNameLength)
                return at;
            continue;
        }
        if (!found(after.substr(0, end), end + 2))
            return text.size();
    }
}

} // namespace

bool XmlEntityBudget::declare(const QXmlStreamEntityDeclarations& declarations)
{
    // A value may name entities declared after it (references expand where the entity is
    // used), so every value is known before any is measured. Keyed by name alone: the stream
    // reader does not tell parameter entities apart, so a reference counts the entity of its
    // name of either kind; the first declaration of a name binds it.
    std::map<std::string, std::string, std::less<>> values;
    for (const QXmlStreamEntityDeclaration& entity : declarations)
        if (entity.systemId().isEmpty()) // external: the stream reader does not read it
            values.emplace(entity.name().toString().toStdString(), entity.value().toString().toStdString());
    for (const auto& [name, value] : values)
        if (!measure(name, values, 0))
            return false;
    return true;
}

std::optional<std::int64_t> XmlEntityBudget::measure(const std::string& name,
                                                     const std::map<std::string, std::string, std::less<>>& values,
                                                     int depth)
{
    if (const auto measured = m_expansion.find(name); measured != m_expansion.end())
        return measured->second;
    if (depth > MaxEntityNesting) {
        m_refusal = budgetText("entity references nest deeper than %1 levels").arg(MaxEntityNesting);
        return std::nullopt;
    }
    const std::string& value = values.find(name)->second;
    const auto refuse = [&] {
        m_refusal = budgetText("entity '%1' expands beyond %2 characters")
                        .arg(QString::fromStdString(name))
                        .arg(MaxEntityExpansion);
        return std::nullopt;
    };
    // The text outside the references to declared entities first, so that each expansion is
    // checked against what is left of the bound before it is added.
    std::size_t referenceText = 0;
    forEachReference(value, true, [&](std::string_view reference, std::size_t length) {
        if (values.find(reference) != values.end())
            referenceText += length;
        return true;
    });
    std::int64_t expansion = std::int64_t(value.size() - referenceText);
    if (expansion > MaxEntityExpansion)
        return refuse();
    // An entity met again inside its own expansion (which the reader refuses) counts its text.
    m_expansion.emplace(name, std::int64_t(value.size()));
    bool within = true;
    forEachReference(value, true, [&](std::string_view reference, std::size_t) {
        const auto named = values.find(reference);
        if (named == values.end())
            return true;
        const std::optional<std::int64_t> inner = measure(named->first, values, depth + 1);
        if (!inner || *inner > MaxEntityExpansion - expansion) {
            within = false;
            return false;
        }
        expansion += *inner;
        return true;
    });
    // An inner entity past the bounds has said why; one that this entity's text takes past
    // the bound has not.
    if (!within)
        return m_refusal.isEmpty() ? refuse() : std::nullopt;
    m_expansion[name] = expansion;
    return expansion;
}

std::size_t XmlEntityBudget::countPart(std::string_view part)
{
    return forEachReference(part, false, [this](std::string_view name, std::size_t) {
        const auto declared = m_expansion.find(name);
        if (declared == m_expansion.end())
            return true;
        if (declared->second <= MaxDocumentExpansion - m_total) {
            m_total += declared->second;
            return true;
        }
        m_refusal = budgetText("entity references expand beyond %1 characters").arg(MaxDocumentExpansion);
        return false;
    });
}

bool XmlEntityBudget::count(QByteArrayView document)
{
    if (!empty())
        countPart(std::string_view(document.data(), std::size_t(document.size())));
    return m_refusal.isEmpty();
}

bool XmlEntityBudget::count(QIODevice& device)
{
    if (empty())
        return m_refusal.isEmpty();
    QByteArray carried;
    const Reread read = rereadDevice(device, [&](QByteArrayView part) {
        carried += part;
        carried.remove(0, qsizetype(countPart(std::string_view(carried.constData(), std::size_t(carried.size())))));
        return m_refusal.isEmpty();
    });
    if (read == Reread::Stream)
        m_refusal = budgetText("entity references cannot be counted in a stream read once");
    else if (read == Reread::NotRestored && m_refusal.isEmpty())
        m_refusal = budgetText("the document cannot be read again after its entities were counted");
    return m_refusal.isEmpty();
}

bool checkEntityExpansion(QXmlStreamReader& reader, QByteArrayView document)
{
    XmlEntityBudget budget;
    const bool within = budget.declare(reader.entityDeclarations()) &&
                        (document.isNull() && reader.device() ? budget.count(*reader.device()) : budget.count(document));
    if (!within)
        reader.raiseError(budget.refusal());
    return within;
}

} // namespace Zelk::Core
