#pragma once
// The bound on what a document's internal entities expand to, checked before any is expanded.

#include <QByteArrayView>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QIODevice;

namespace Zelk::Core {

// Measures the internal entities a document declares, and its references to them, against two
// bounds: what one entity expands to and what all the references of the document expand to
// together. A stream reader gives the declarations at its DTD token, before it has expanded a
// single reference: a few hundred kilobytes of references to one entity of a few thousand
// characters would otherwise ask for gigabytes.
class XmlEntityBudget
{
public:
    static constexpr std::int64_t MaxEntityExpansion = 4096;
    static constexpr std::int64_t MaxDocumentExpansion = 1 << 20;
    // Entities within entities, deeper than any real document nests them.
    static constexpr int MaxEntityNesting = 256;

    // Measures each internal entity: its own text with every reference to an entity, declared
    // before or after it, replaced by that entity's expansion. False past the bounds.
    [[nodiscard]] bool declare(const QXmlStreamEntityDeclarations& declarations);
    // Whether an internal entity was declared: without one, references cost nothing.
    bool empty() const { return m_expansion.empty(); }
    // Adds what the references of the document expand to, each "&name;" of a declared entity
    // costing that entity's expansion (in comments too: the count errs on the safe side).
    // False past the bound.
    [[nodiscard]] bool count(QByteArrayView document);
    // The same over a device's whole content, read again from its start; its position is kept.
    [[nodiscard]] bool count(QIODevice& device);
    // Why the document is refused; empty while it is within the bounds.
    const QString& refusal() const { return m_refusal; }

private:
    // Counts the references of one part of the document; returns where a reference cut by
    // the part's end starts, to be counted with the next part (the part's size when none is).
    std::size_t countPart(std::string_view part);
    // The expansion of the declared entity `name`, measured once; none, the refusal set, past
    // the bounds.
    [[nodiscard]] std::optional<std::int64_t> measure(const std::string& name,
                                                      const std::map<std::string, std::string, std::less<>>& values,
                                                      int depth);

    std::map<std::string, std::int64_t, std::less<>> m_expansion; // by entity name, of either kind
    std::int64_t m_total = 0;
    QString m_refusal;
};

// At a stream reader's DTD token: whether the document's entities stay within the bounds. The
// references are counted in `document`, or without it in the reader's device read again from
// its start. When the document is refused the reader stops with the reason as its error.
[[nodiscard]] bool checkEntityExpansion(QXmlStreamReader& reader, QByteArrayView document = {});

} // namespace Zelk::Core
