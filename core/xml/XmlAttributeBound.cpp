/*
 * Counts the attributes of each element in the raw bytes of a document and refuses one that goes
 * over MaxAttributes. feed is a state machine over single bytes that steps past comments, CDATA,
 * instructions and declarations, whose content must not count as tags. Its state lives in members,
 * so parts may be cut anywhere, even inside a tag. checkAttributeBound runs it over memory or the
 * reader's device and turns a refusal into a reader error.
 */
#include "core/xml/XmlAttributeBound.h"

#include <QCoreApplication>
#include <QIODevice>

namespace Zelk::Core {

namespace {

// Parts of the device read at a time.
constexpr qint64 DevicePart = 1 << 20;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool XmlAttributeBound::feed(QByteArrayView part)
{
    for (const char c : part) {
        // Once exceeded, the verdict is final: later parts are refused without being scanned.
        if (m_exceeded)
            return false;
        if (c == '\n')
            ++m_line;
        const bool closes2 = m_last[1] == m_last[0] && c == '>'; // "-->" or "]]>" with the two before
        const char before = m_last[1];
        m_last[0] = m_last[1];
        m_last[1] = c;
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::TagOpen;
            break;
        case State::TagOpen:
            // The byte after '<' decides the kind of markup. The counters are reset here for each
            // tag, and declarationByte relies on depth and quote starting at 0.
            m_state = c == '!' ? State::Bang : c == '?' ? State::Instruction : c == '/' ? State::EndTag : State::Name;
            m_bang.clear();
            m_element.assign(1, c);
            m_elementLine = m_line;
            m_attributes = 0;
            m_depth = 0;
            m_quote = 0;
            break;
        case State::Bang: {
            m_bang += c;
            static const std::string comment = "--", cdata = "[CDATA[";
            // m_bang grows while it is still a prefix of "--" or "[CDATA[". For "<!DOCTYPE" the
            // 'D' already fits neither, so the state turns to Declaration and 'D' is replayed.
            if (m_bang == comment) {
                m_state = State::Comment;
                // Forgets the opening dashes, so that those of "<!-->" are not taken for the
                // closing ones.
                m_last[0] = m_last[1] = 0;
            } else if (m_bang == cdata) {
                m_state = State::CData;
                m_last[0] = m_last[1] = 0;
            } else if (comment.compare(0, m_bang.size(), m_bang) != 0 && cdata.compare(0, m_bang.size(), m_bang) != 0) {
                // A declaration: its first bytes are taken again as such.
                m_state = State::Declaration;
                for (const char d : std::string(m_bang))
                    declarationByte(d);
            }
            break;
        }
        case State::Comment:
            if (closes2 && before == '-')
                m_state = State::Text;
            break;
        case State::CData:
            if (closes2 && before == ']')
                m_state = State::Text;
            break;
        case State::Instruction:
            if (c == '>' && before == '?')
                m_state = State::Text;
            break;
        case State::Declaration: declarationByte(c); break;
        case State::EndTag:
            if (c == '>')
                m_state = State::Text;
            break;
        // Only the first 64 bytes of the name are kept, for the message. A '/' leaves the name as
        // white space does, so "<a/>" passes through Attributes and ends at '>'.
        case State::Name:
            if (c == '>')
                m_state = State::Text;
            else if (isSpace(c) || c == '/')
                m_state = State::Attributes;
            else if (m_element.size() < 64)
                m_element += c;
            break;
        case State::Attributes:
            // An attribute is counted by its '=' outside quotes: in <a b="1" c="x=y"> the count
            // reaches 2, as the '=' in the second value is read in the Quoted state. Exactly
            // MaxAttributes still passes.
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '=' && ++m_attributes > MaxAttributes) {
                m_exceeded = true;
                return false;
            } else if (c == '>') {
                m_state = State::Text;
            }
            break;
        case State::Quoted:
            if (c == m_quote)
                m_state = State::Attributes;
            break;
        }
    }
    return !m_exceeded;
}

// Takes one byte of a "<!...>" declaration and ends it at the first '>' outside quotes and
// brackets. Inside a quote, only the same quote character closes it.
void XmlAttributeBound::declarationByte(char c)
{
    // Quoted text and an internal subset ("[...]") may hold '>'.
    if (c == '"' || c == '\'')
        m_quote = m_quote == 0 ? c : m_quote == c ? 0 : m_quote;
    else if (m_quote == 0 && c == '[')
        ++m_depth;
    else if (m_quote == 0 && c == ']')
        --m_depth;
    else if (m_quote == 0 && c == '>' && m_depth <= 0)
        m_state = State::Text;
}

QString XmlAttributeBound::refusal() const
{
    // An empty text means the bound holds; checkAttributeBound tests for just that.
    if (!m_exceeded)
        return QString();
    return QCoreApplication::translate(
               "Zelk::Core::XmlAttributeBound",
               "the element '%1' of line %2 has more than %3 attributes, the bound of one element")
        .arg(QString::fromUtf8(m_element.data(), qsizetype(m_element.size())))
        .arg(m_elementLine)
        .arg(MaxAttributes);
}

bool checkAttributeBound(QXmlStreamReader& reader, QByteArrayView document)
{
    XmlAttributeBound bound;
    QString refusal;
    // A non-null document wins over the device, even when it is empty. With neither, an empty view
    // is fed and the check passes.
    if (!document.isNull() || !reader.device()) {
        (void)bound.feed(document);
        refusal = bound.refusal();
    } else {
        QIODevice& device = *reader.device();
        // Kept so that the reader finds its device where it was after the count.
        const qint64 position = device.pos();
        // A stream read once cannot be read again: its elements are bounded by the reader alone.
        if (device.isSequential() || !device.seek(0))
            return true;
        while (!device.atEnd()) {
            const QByteArray part = device.read(DevicePart);
            if (part.isEmpty() || !bound.feed(part))
                break;
        }
        refusal = bound.refusal();
        // Seeking back comes first in the condition, so it happens even when the bound was
        // exceeded; that refusal then keeps its own message.
        if (!device.seek(position) && refusal.isEmpty())
            refusal = QCoreApplication::translate(
                "Zelk::Core::XmlAttributeBound", "the document cannot be read again after its attributes were counted");
    }
    if (!refusal.isEmpty())
        reader.raiseError(refusal);
    return refusal.isEmpty();
}

} // namespace Zelk::Core
