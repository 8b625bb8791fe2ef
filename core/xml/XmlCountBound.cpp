/*
 * Scans raw XML bytes with a state machine and refuses the document at the first count past its
 * bound, building no tree. checkCountBounds picks the bytes, the given document or the reader's
 * device read again, and hands them to feed. A finished start tag goes to startTagEnds and an end
 * tag to endTag, which together keep m_depth and the stack of open scopes in step. The scan's
 * state lives in members, so a part may end in the middle of a tag. The first refusal stays in
 * m_refusal, stops further scanning and becomes the reader's error.
 */
#include "core/xml/XmlCountBound.h"

#include "core/xml/DeviceReread.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::Core {

namespace {

// What a refusal quotes of a name or an identifier.
constexpr std::size_t QuotedLength = 64;

// Exactly the four white space characters of XML; std::isspace would follow the C locale and also
// take vertical tab and form feed.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QString boundText(const char* text)
{
    return QCoreApplication::translate("Zelk::Core::XmlCountBound", text);
}

// Names arrive cut at QuotedLength bytes, which can split a multi-byte character; fromUtf8 then
// yields a replacement character instead of failing.
QString fromUtf8Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// The vocabulary holds spans and string views, not copies, so the arrays behind them must outlive
// this object.
XmlCountBound::XmlCountBound(XmlCountVocabulary vocabulary)
    : m_vocabulary(vocabulary)
{
}

bool XmlCountBound::feed(QByteArrayView part)
{
    for (const char c : part) {
        // Tested before each byte, so a refusal made by the previous byte stops the scan here, as
        // does one left by an earlier part.
        if (!m_refusal.isEmpty())
            return false;
        if (c == '\n')
            ++m_line;
        // Both are taken before m_last shifts, while m_last[1] is still the byte before c. Since
        // m_last outlives the call, "--" ending one part and ">" opening the next still close a
        // comment.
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
            m_state = c == '!' ? State::Bang : c == '?' ? State::Instruction : c == '/' ? State::EndTag : State::Name;
            m_bang.clear();
            // This byte is already the first of the name; the Name state adds from the second on.
            m_element.assign(1, c);
            m_elementLine = m_line;
            m_attributes = 0;
            m_bracketDepth = 0;
            // The end of an attribute value leaves its quote character in m_quote, and
            // declarationByte would read a leftover as a quote still open.
            m_quote = 0;
            break;
        case State::Bang: {
            m_bang += c;
            static const std::string comment = "--", cdata = "[CDATA[";
            if (m_bang == comment) {
                m_state = State::Comment;
                // Forgets the opening dashes, so that "<!-->" does not count as a closed comment:
                // its ">" then has no "-" before it.
                m_last[0] = m_last[1] = 0;
            } else if (m_bang == cdata) {
                m_state = State::CData;
                m_last[0] = m_last[1] = 0;
            } else if (comment.compare(0, m_bang.size(), m_bang) != 0 && cdata.compare(0, m_bang.size(), m_bang) != 0) {
                // A declaration: its first bytes are taken again as such.
                m_state = State::Declaration;
                // The replay lets the bytes held back act on the declaration: in "<!>" the ">" is
                // already in m_bang and must end it at once.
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
            if (c == '>') {
                m_state = State::Text;
                endTag();
            }
            break;
        case State::Name:
            if (c == '>') {
                m_state = State::Text;
                // The result is dropped because a refusal is also in m_refusal, which the next
                // byte or the final return looks at.
                startTagEnds(before == '/');
            } else if (isSpace(c) || c == '/') {
                m_state = State::Attributes;
            } else if (m_element.size() < QuotedLength) {
                m_element += c;
            }
            break;
        case State::Attributes:
        case State::AttributeName:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
                // m_attribute survives white space around "=", so v = "x" is recognised too. It is
                // cleared once the value closes.
                m_valueOfV = m_attribute == "v";
                m_value.clear();
            } else if (c == '=') {
                // Attributes are counted by the "=" outside quotes: the 256th passes, the 257th
                // refuses, before its value is read.
                if (++m_attributes > MaxAttributes)
                    return refuse(
                        boundText("the element '%1' of line %2 has more than %3 attributes, the bound of one element")
                            .arg(fromUtf8Text(m_element))
                            .arg(m_elementLine)
                            .arg(MaxAttributes));
                m_state = State::Attributes;
            } else if (c == '>') {
                m_state = State::Text;
                // In "<a/>" the slash has moved the state from Name to here, and as the byte
                // before ">" it marks the element as empty. A slash inside a value is followed by
                // the closing quote, so it does not.
                startTagEnds(before == '/');
            } else if (isSpace(c) || c == '/') {
                if (m_state == State::AttributeName)
                    m_state = State::Attributes;
            } else if (m_state == State::Attributes) {
                m_state = State::AttributeName;
                m_attribute.assign(1, c);
            } else if (m_attribute.size() < QuotedLength) {
                m_attribute += c;
            }
            break;
        case State::Quoted:
            if (c == m_quote) {
                m_state = State::Attributes;
                m_attribute.clear();
            } else if (m_valueOfV && m_value.size() < QuotedLength) {
                m_value += c;
            }
            break;
        }
    }
    return m_refusal.isEmpty();
}

// In <!DOCTYPE a [<!ENTITY b ">">]> the first ">" is quoted, the second stands at bracket depth 1,
// and the third, at depth 0, returns to Text. Inside one kind of quote the other kind is plain
// text.
void XmlCountBound::declarationByte(char c)
{
    // Quoted text and an internal subset ("[...]") may hold '>'.
    if (c == '"' || c == '\'')
        m_quote = m_quote == 0 ? c : m_quote == c ? 0 : m_quote;
    else if (m_quote == 0 && c == '[')
        ++m_bracketDepth;
    else if (m_quote == 0 && c == ']')
        --m_bracketDepth;
    else if (m_quote == 0 && c == '>' && m_bracketDepth <= 0)
        m_state = State::Text;
}

bool XmlCountBound::startTagEnds(bool empty)
{
    if (++m_elements > MaxElements)
        return refuse(boundText("the element '%1' of line %2 is past %3 elements, the bound of one document")
                          .arg(fromUtf8Text(m_element))
                          .arg(m_elementLine)
                          .arg(MaxElements));
    const std::string_view name = m_element;
    if (!m_scopes.empty()) {
        // Only the innermost scope counts the element. A nested scope's own start tag still counts
        // in the outer one, as its scope is pushed further down.
        Scope& scope = m_scopes.back();
        // The scope's name: the first identifier among its children.
        if (name == "identifier" && m_depth == scope.depth && !scope.named) {
            scope.named = true;
            scope.identifier = m_value;
        }
        for (std::size_t i = 0; i < m_vocabulary.counted.size(); ++i) {
            const XmlCountedElement& counted = m_vocabulary.counted[i];
            // The count rises only when the name matches, as || stops at the first true operand.
            // With a bound of 3, the fourth such element goes on to the refusal.
            if (counted.name != name || ++scope.counts[i] <= counted.bound)
                continue;
            const QString graph =
                scope.named ? boundText("the %1 '%2' of line %3")
                                  .arg(fromUtf8Text(scope.element), fromUtf8Text(scope.identifier))
                                  .arg(scope.line)
                            : boundText("the '%1' of line %2").arg(fromUtf8Text(scope.element)).arg(scope.line);
            return refuse(boundText("%1 has more than %2 %3, the bound of one graph")
                              .arg(graph)
                              .arg(counted.bound)
                              .arg(QString::fromUtf8(counted.what.data(), qsizetype(counted.what.size()))));
        }
    }
    // Keeps a value from passing to the next element, where an identifier without a v attribute
    // would take it as its own.
    m_value.clear();
    if (empty)
        return true;
    // Raised before the push, so a scope's depth equals m_depth while its direct children are
    // read; the identifier test and endTag both rely on that. Empty elements have returned
    // already, since no end tag would undo either step.
    ++m_depth;
    if (std::find(m_vocabulary.scopes.begin(), m_vocabulary.scopes.end(), name) != m_vocabulary.scopes.end())
        m_scopes.push_back(Scope{
            m_depth, m_elementLine, m_element, false, {}, std::vector<std::int64_t>(m_vocabulary.counted.size())});
    return true;
}

void XmlCountBound::endTag()
{
    // Compared before m_depth drops: the scope at the top closes with the end tag met at its own
    // depth, not with those of its descendants. The tag's name is not looked at.
    if (!m_scopes.empty() && m_scopes.back().depth == m_depth)
        m_scopes.pop_back();
    --m_depth;
}

bool XmlCountBound::refuse(QString reason)
{
    m_refusal = std::move(reason);
    return false;
}

bool checkCountBounds(QXmlStreamReader& reader, QByteArrayView document, XmlCountVocabulary vocabulary)
{
    XmlCountBound bound(vocabulary);
    QString refusal;
    // With neither a document nor a device there are no bytes to feed, and the check passes.
    if (!document.isNull() || !reader.device()) {
        if (!bound.feed(document))
            refusal = bound.refusal();
    } else {
        // A stream read once cannot be read again: its counts are bounded by the reader alone.
        const Reread read = rereadDevice(*reader.device(), [&bound](QByteArrayView part) { return bound.feed(part); });
        if (read == Reread::Stream)
            return true;
        refusal = bound.refusal();
        // A refusal from the counts is kept in preference to this one, as it tells more about the
        // document.
        if (read == Reread::NotRestored && refusal.isEmpty())
            refusal = boundText("the document cannot be read again after its counts were taken");
    }
    if (!refusal.isEmpty())
        reader.raiseError(refusal);
    return refusal.isEmpty();
}

} // namespace Zelk::Core
