#pragma once
// The bound on the attributes of one element, checked over a document's bytes before it is parsed.

#include <QByteArrayView>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <string>

class QIODevice;

namespace Zelk::Core {

// Counts the attributes of every start tag in a document's bytes, given in parts of any size,
// in one pass: a stream reader compares each attribute of an element with all before it, so an
// element of n attributes costs it n^2 / 2 comparisons (100,000 attributes, a package of 1 MB,
// took 11 s); past the bound the document is refused before the reader meets the element.
// Comments, CDATA sections, processing instructions and declarations are passed over.
class XmlAttributeBound
{
public:
    // More than any element of a package or an SVG file carries.
    static constexpr int MaxAttributes = 256;

    // False once an element is past the bound (and for every part after).
    [[nodiscard]] bool feed(QByteArrayView part);
    // Why the document is refused; empty while it is within the bound.
    QString refusal() const;

private:
    // A byte of a declaration ("<!DOCTYPE ...>"): its end found outside quotes and brackets.
    void declarationByte(char c);

    enum class State {
        Text,
        TagOpen,
        Bang,
        Comment,
        CData,
        Instruction,
        Declaration,
        EndTag,
        Name,
        Attributes,
        Quoted
    };
    State m_state = State::Text;
    // The bytes after "<!" that tell a comment or a CDATA section from a declaration.
    std::string m_bang;
    // The last two bytes, for the ends "-->", "]]>" and "?>".
    char m_last[2] = {0, 0};
    char m_quote = 0;
    int m_depth = 0; // of '[' in a declaration
    int m_attributes = 0;
    std::string m_element;
    std::int64_t m_line = 1;
    std::int64_t m_elementLine = 1;
    bool m_exceeded = false;
};

// Checks the bound over the document (the reader's device read again from its start, its
// position kept, when `document` is null) and stops the reader with the refusal past it.
[[nodiscard]] bool checkAttributeBound(QXmlStreamReader& reader, QByteArrayView document = {});

} // namespace Zelk::Core
