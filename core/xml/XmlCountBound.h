#pragma once
// The bounds on a document's counts (attributes of an element, elements, what a graph holds),
// checked over its bytes before it is parsed.

#include <QByteArrayView>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace Zelk::Core {

// Elements counted within the innermost open element of a scope ("graph"): elements named
// `name` (a graph's nodes, say), at most `bound` in one scope, called `what` in the refusal.
struct XmlCountedElement
{
    std::string_view name;
    std::string_view what;
    std::int64_t bound;
};

// The vocabulary of a kind of document: the elements that open a scope (each named by the
// `v` attribute of its first "identifier" child when it has one) and the elements counted in
// each. None: only attributes and elements are counted.
struct XmlCountVocabulary
{
    std::span<const std::string_view> scopes;
    std::span<const XmlCountedElement> counted;
};

// Counts over a document's bytes, given in parts of any size, in one pass: the attributes of
// every start tag (a stream reader compares each attribute of an element with all before it,
// so an element of n attributes costs it n^2 / 2 comparisons: 100,000 attributes, a package of
// 1 MB, took 11 s), the elements of the document, and the vocabulary's elements in each scope.
// Past a bound the document is refused before a reader meets the element or memory is given
// to it. Comments, CDATA sections, processing instructions and declarations are passed over.
class XmlCountBound
{
public:
    // More than any element of a package or an SVG file carries.
    static constexpr int MaxAttributes = 256;
    // Some 2,500 times the elements of the largest package we know (bands.qlm: 1,593).
    static constexpr std::int64_t MaxElements = 4'000'000;

    explicit XmlCountBound(XmlCountVocabulary vocabulary = {});

    // False once a count is past its bound (and for every part after).
    [[nodiscard]] bool feed(QByteArrayView part);
    // Why the document is refused; empty while it is within the bounds.
    QString refusal() const { return m_refusal; }

private:
    // A byte of a declaration ("<!DOCTYPE ...>"): its end found outside quotes and brackets.
    void declarationByte(char c);
    // The start tag just read (its name in m_element) ends, with "/>" when `empty`.
    bool startTagEnds(bool empty);
    void endTag();
    bool refuse(QString reason);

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
        AttributeName,
        Quoted
    };
    // An open scope: where it opened, its name once its identifier is read, its counts.
    struct Scope
    {
        std::int64_t depth = 0;
        std::int64_t line = 0;
        std::string element;
        bool named = false;
        std::string identifier;
        std::vector<std::int64_t> counts;
    };

    XmlCountVocabulary m_vocabulary;
    State m_state = State::Text;
    // The bytes after "<!" that tell a comment or a CDATA section from a declaration.
    std::string m_bang;
    // The last two bytes, for the ends "-->", "]]>" and "?>".
    char m_last[2] = {0, 0};
    char m_quote = 0;
    int m_bracketDepth = 0; // of '[' in a declaration
    int m_attributes = 0;
    std::string m_element;
    std::string m_attribute; // the name of the attribute being read, its first bytes
    std::string m_value;     // the value of a `v` attribute, its first bytes
    bool m_valueOfV = false;
    std::int64_t m_line = 1;
    std::int64_t m_elementLine = 1;
    std::int64_t m_elements = 0;
    std::int64_t m_depth = 0;
    std::vector<Scope> m_scopes;
    QString m_refusal;
};

// Checks the bounds over the document (the reader's device read again from its start, its
// position kept, when `document` is null) and stops the reader with the refusal past one.
[[nodiscard]] bool checkCountBounds(QXmlStreamReader& reader, QByteArrayView document = {},
                                    XmlCountVocabulary vocabulary = {});

} // namespace Zelk::Core
