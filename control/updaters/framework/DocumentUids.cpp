#include "control/updaters/framework/DocumentUids.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

DocumentUids::DocumentUids(const QDomDocument& document)
    : m_document(document)
{
}

std::uint32_t DocumentUids::draw()
{
    if (!m_filled) {
        // A text that is no 32-bit number counts as 0, which is never drawn anyway.
        for (const QDomElement& element : UpdaterDom::elementsNamed(m_document, QStringLiteral("uid"))) {
            std::uint32_t uid = 0;
            m_used.insert(UpdaterDom::readUid(element.attribute(QStringLiteral("v")), uid) ? uid : 0u);
        }
        m_filled = true;
    }
    const std::uint32_t uid = UpdaterDom::drawUid(m_used);
    m_used.insert(uid);
    return uid;
}

} // namespace Zelk::QLMDataControl
