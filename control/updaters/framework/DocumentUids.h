#pragma once
// The uids a package document uses, so uids drawn for new nodes never collide.

#include <QDomDocument>

#include <cstdint>
#include <set>

namespace Zelk::QLMDataControl {

// The uids a package document uses, for format updaters that add nodes: read from the "v"
// of every "uid" element on the first draw; each draw follows the common rule (time plus
// the process-wide counter, never 0) against them and joins them, so uids drawn for
// different nodes of one document never collide. One object serves one update.
class DocumentUids
{
public:
    explicit DocumentUids(const QDomDocument& document);

    std::uint32_t draw();

private:
    const QDomDocument& m_document;
    std::set<std::uint32_t> m_used;
    bool m_filled = false;
};

} // namespace Zelk::QLMDataControl
