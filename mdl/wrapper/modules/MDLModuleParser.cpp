/*
 * Works on plain text lines, without a grammar. The constructor fills the line table, and parse()
 * then tests each line for the start of a version, import or export statement and gives the
 * statement all lines up to the next start. Each record holds its own copy of its lines, reads its
 * facts from them in analyse(), and keeps firstLine as its link back to the module. Lookups and
 * reference queries work on the records of the last parse(), so they find nothing before it. Edits
 * of a definition leave the module's lines and records alone and return a new record, read again
 * from the changed copy.
 */
#include "mdl/wrapper/modules/MDLModuleParser.h"

#include "core/text/StringSplit.h"
#include "mdl/wrapper/Utf8Paths.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Zelk::IRay {

namespace {

using Zelk::Core::trim;

// Replaces one character by one, so an offset found in the result is also valid in the text that
// was passed in. withName relies on this.
std::string tabsToSpaces(std::string text)
{
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// An unsigned decimal number at the start of the text after blanks; none when there is
// none or it does not fit.
std::optional<std::uint32_t> readNumber(const std::string& text)
{
    // Reading stops at the first character that is no digit, so "3b" gives 3.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at == text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    std::uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + std::uint64_t(text[at] - '0');
        // Tested after each digit, so the 64-bit number cannot overflow itself however long the
        // text is: "4294967295" is read, "4294967296" gives none.
        if (number > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return std::uint32_t(number);
}

} // namespace

// ---------------------------------------------------------------- blocks

char StringTableBlock::Position::character() const
{
    // Unchecked: the position must not be at the end, and its line must not be empty.
    return (*table)[line][column];
}

void StringTableBlock::Position::advance()
{
    // An empty line is left at once, since column 1 is already past its size of 0; the walk
    // therefore needs no special case for blank lines.
    ++column;
    if (column >= (*table)[line].size()) {
        column = 0;
        ++line;
    }
}

bool StringTableBlock::Position::atEnd() const
{
    return line >= table->size();
}

bool StringTableBlock::Position::matches(const std::string& text) const
{
    if (atEnd())
        return false;
    const std::string& row = (*table)[line];
    // The token must lie within one line; a "[[" split over two lines is not found. The size test
    // comes first so that a row too short for the token is refused.
    return column + text.size() <= row.size() && row.compare(column, text.size(), text) == 0;
}

StringTableBlock::StringTableBlock(const LineTable* lines)
    : table(lines), begin{lines, 0, 0}, end{lines, 0, 0}
{
}

bool StringTableBlock::findPair(const std::string& open, const std::string& close)
{
    return findPair(open, close, Position{table, 0, 0});
}

// Walks character by character and counts nesting, so inner pairs are passed over: in "(a, g(b))"
// the depth goes 1, 2, 1, 0 and the pair is columns 0 and 8. Both positions name the first
// character of their token. When the result is false, begin may already have moved, so the block
// must not be used; analyse() drops it then.
bool StringTableBlock::findPair(const std::string& open, const std::string& close, const Position& from)
{
    Position at = from;
    // Only the line and column of the given position count; the walk is over this block's own
    // table.
    at.table = table;
    long depth = 0;
    while (!at.atEnd()) {
        if (at.matches(open)) {
            if (depth == 0)
                begin = at;
            ++depth;
        } else if (at.matches(close)) {
            --depth;
            if (depth == 0) {
                end = at;
                return true;
            }
        }
        at.advance();
    }
    return false;
}

// ---------------------------------------------------------------- records

bool MDLModuleParser::Desc::assign(const LineTable& table, std::size_t first, std::size_t last)
{
    // Also refuses an empty table, as no `last` is below a size of 0. The record is left unchanged
    // then.
    if (last < first || last >= table.size())
        return false;
    firstLine = first;
    // The lines are copied before analyse() runs, because the blocks it makes point at this
    // record's own `lines`, not at the table passed in. Changing `lines` later without reading the
    // facts again would leave those positions stale.
    lines.assign(table.begin() + long(first), table.begin() + long(last) + 1);
    return analyse();
}

void MDLModuleParser::Desc::appendLinesTo(LineTable& out) const
{
    out.insert(out.end(), lines.begin(), lines.end());
}

bool MDLModuleParser::MDLVersionDesc::analyse()
{
    const std::optional<Version> version = lines.empty() ? std::nullopt : parseVersion(lines.front());
    if (!version)
        return false;
    major = version->major;
    minor = version->minor;
    return true;
}

bool MDLModuleParser::ImportDesc::analyse()
{
    if (lines.empty())
        return false;
    statement = lines.front();
    std::vector<std::string> words;
    const int kind = splitImport(words, statement);
    if (kind == 1) {
        if (words.size() < 2)
            return false;
        // The star goes first, then the colons before it: "import ::a::b::*;" gives "::a::b", the
        // same name as a plain import of "::a::b".
        importedName = trim(words[1]);
        while (!importedName.empty() && importedName.back() == '*')
            importedName.pop_back();
        while (!importedName.empty() && importedName.back() == ':')
            importedName.pop_back();
        return true;
    }
    if (kind == 2) {
        if (words.size() < 4)
            return false;
        const std::string module = trim(words[1]);
        const std::string entity = trim(words[3]);
        // "using ::a import b;" splits into four words and gives "::a::b"; with "*" as the fourth
        // word it gives the module alone, "::a".
        importedName = entity == "*" ? module : module + "::" + entity;
        return true;
    }
    return false;
}

// Everything before the first "(", "=" or "{" of the first line is the head: its last word is the
// name, a leading "export" sets the flag, and the words between are the type. "export float3
// f(float x)" gives type "float3" and name "f". The delimiter then chooses the kind. A false
// result means that the head could not be read and the name is unset.
bool MDLModuleParser::DefinitionDesc::analyse()
{
    if (lines.empty() || lines.front().empty())
        return false;
    const std::string& first = lines.front();
    const std::size_t delimiter = first.find_first_of("(={");
    if (delimiter == std::string::npos)
        return false;
    const std::vector<std::string> pieces = Zelk::Core::splitString(first.substr(0, delimiter), ' ', false);
    if (pieces.size() < 2)
        return false;
    exported = pieces.front() == "export";
    typeText.clear();
    for (std::size_t i = exported ? 1 : 0; i + 1 < pieces.size(); ++i) {
        if (!typeText.empty())
            typeText += ' ';
        typeText += pieces[i];
    }
    name = pieces.back();

    switch (first[delimiter]) {
    case '=':
        kind = Constant;
        return true;
    case '{':
        if (typeText == "enum")
            kind = Enum;
        else if (typeText == "struct")
            kind = Struct;
        // A brace after any other type word leaves the kind at Other, and the record still counts
        // as read. Constants, enums and structs return before the blocks are made, so their
        // parameters and annotations stay null.
        return true;
    default:
        break;
    }
    if (typeText == "material") {
        // Only a first line that ends in exactly "(*)" is a variant; any other parameter list
        // makes it a Material.
        kind = trim(first.substr(delimiter)) == "(*)" ? MaterialVariant : Material;
        // The callee is taken from the first line that starts with "= ", up to its parenthesis: "=
        // ::a::b(x: 1)" gives "::a::b". Without a parenthesis it is the rest of the line.
        for (const std::string& line : lines) {
            const std::string trimmed = trim(line);
            if (!trimmed.starts_with("= "))
                continue;
            const std::size_t open = trimmed.find('(', 2);
            callee = trim(trimmed.substr(2, open == std::string::npos ? std::string::npos : open - 2));
            break;
        }
    } else {
        kind = typeText == "annotation" ? Annotation : Function;
    }
    parameters = std::make_shared<StringTableBlock>(&lines);
    // Without a balanced parameter list there is no place to search for annotations from, so both
    // blocks stay null and the definition is still accepted.
    if (!parameters->findPair("(", ")")) {
        parameters.reset();
        return true;
    }
    annotations = std::make_shared<StringTableBlock>(&lines);
    // The search starts at the closing parenthesis, so the annotations of single parameters, which
    // stand inside the list, are not taken for those of the definition.
    if (!annotations->findPair("[[", "]]", parameters->end))
        annotations.reset();
    return true;
}

std::shared_ptr<MDLModuleParser::DefinitionDesc> MDLModuleParser::DefinitionDesc::fromLines(const LineTable& edited) const
{
    auto result = std::make_shared<DefinitionDesc>();
    // An edit the line rules no longer read keeps its lines, with the facts unset, as parse() does.
    (void)result->assign(edited, 0, edited.empty() ? 0 : edited.size() - 1);
    // assign() set firstLine to 0, the index in the edited copy. The old value is put back so that
    // the new record keeps its place in the module.
    result->firstLine = firstLine;
    return result;
}

// Adds to the annotation block when there is one, otherwise makes one right after the parameter
// list. Null when there is no block and the definition is no function or material, or has no
// parameter list. The stored positions can index the copy because it still equals `lines` at that
// point.
std::shared_ptr<MDLModuleParser::DefinitionDesc>
MDLModuleParser::DefinitionDesc::withAnnotation(const std::string& annotation) const
{
    LineTable copy = lines;
    if (annotations) {
        const std::uint64_t openLine = annotations->begin.line;
        const std::uint64_t closeLine = annotations->end.line;
        std::string entry = "\t" + annotation;
        if (closeLine > openLine + 1)
            entry += ",";
        copy.insert(copy.begin() + long(openLine) + 1, entry);
        return fromLines(copy);
    }
    if ((kind != Function && kind != Material && kind != MaterialVariant) || !parameters)
        return nullptr;
    const std::uint64_t line = parameters->end.line;
    const std::uint64_t column = parameters->end.column;
    // Saved before the line is cut, or the text after the parenthesis would be lost. For "export
    // float f(float x) {" the rest is " {", and the block ends with "]] {".
    const std::string rest = copy[line].substr(column + 1);
    copy[line].resize(column + 1);
    copy.insert(copy.begin() + long(line) + 1, {"[[", "\t" + annotation, "]]" + rest});
    return fromLines(copy);
}

std::shared_ptr<MDLModuleParser::DefinitionDesc> MDLModuleParser::DefinitionDesc::withoutExport() const
{
    LineTable copy = lines;
    // The blank is erased along with the word, seven characters in all. A first line without it
    // gives an unchanged copy.
    if (!copy.empty())
        if (const std::size_t at = copy.front().find("export "); at != std::string::npos)
            copy.front().erase(at, 7);
    return fromLines(copy);
}

// Renames the declaration in the first line only; uses of the name in later lines, or in other
// definitions, keep the old one. Null when the name is unset or is not found there as a whole
// word.
std::shared_ptr<MDLModuleParser::DefinitionDesc> MDLModuleParser::DefinitionDesc::withName(const std::string& newName) const
{
    if (lines.empty())
        return nullptr;
    // The name as a whole word after a blank: " f" must not match the start of " float".
    const std::string line = tabsToSpaces(lines.front());
    std::size_t at = line.find(" " + name);
    while (at != std::string::npos) {
        const std::size_t after = at + 1 + name.size();
        if (after == line.size() || !isIdentifierChar(line[after]))
            break;
        at = line.find(" " + name, at + 1);
    }
    if (name.empty() || at == std::string::npos)
        return nullptr;
    LineTable copy = lines;
    // The search ran on the line with its tabs replaced, the edit is made on the original, so its
    // tabs are kept. The + 1 steps over the blank before the name.
    copy.front().replace(at + 1, name.size(), newName);
    return fromLines(copy);
}

bool MDLModuleParser::DefinitionDesc::references(const DefinitionDesc& other) const
{
    const std::string& word = other.name;
    // An unnamed definition cannot be referred to.
    if (word.empty())
        return false;
    // The first line is left out because it declares this definition. This is a text search, so a
    // name in a comment or a string can count as a use.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t at = line.find(word);
        if (at == std::string::npos)
            continue;
        if (at > 0 && isIdentifierChar(line[at - 1]))
            continue;
        const std::size_t after = at + word.size();
        if (after == line.size() || !isIdentifierChar(line[after]))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- scanner

struct MDLModuleParser::Impl
{
    // The records copy from this table and do not point into it. Each of the three lists is in the
    // order of the text.
    LineTable lines;
    std::vector<std::shared_ptr<MDLVersionDesc>> versions;
    std::vector<std::shared_ptr<ImportDesc>> imports;
    std::vector<std::shared_ptr<DefinitionDesc>> definitions;
};

MDLModuleParser::MDLModuleParser(const std::string& path)
    : impl(std::make_unique<Impl>())
{
    impl->lines.reserve(1000);
    // Binary mode hands over CR and LF as they are on every platform, which the splitting below
    // depends on.
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // CR, LF and CR LF each end a line; the end of the text ends the last one.
    for (std::size_t at = 0; at < text.size();) {
        // At the end of the text, find_first_of gives npos and min turns it into the size.
        // "a\r\nb" gives "a" and "b"; a line end that closes the text adds no empty line after it.
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        impl->lines.push_back(text.substr(at, end - at));
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

MDLModuleParser::MDLModuleParser(const LineTable& lines)
    : impl(std::make_unique<Impl>())
{
    impl->lines = lines;
}

MDLModuleParser::~MDLModuleParser() = default;

void MDLModuleParser::parse()
{
    impl->versions.clear();
    impl->imports.clear();
    impl->definitions.clear();
    const LineTable& lines = impl->lines;
    std::shared_ptr<Desc> current;
    std::size_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::shared_ptr<Desc> next;
        if (isVersionLine(lines[i])) {
            auto record = std::make_shared<MDLVersionDesc>();
            impl->versions.push_back(record);
            next = record;
        } else if (isImportLine(lines[i])) {
            auto record = std::make_shared<ImportDesc>();
            impl->imports.push_back(record);
            next = record;
        } else if (isExportLine(lines[i])) {
            auto record = std::make_shared<DefinitionDesc>();
            impl->definitions.push_back(record);
            next = record;
        } else {
            continue;
        }
        // A statement's end is known only when the next one starts, so the previous record is
        // filled here. `i` is at least 1 when there is a current record, so i - 1 cannot wrap.
        if (current)
            (void)current->assign(lines, start, i - 1); // facts left unset: see below
        current = next;
        start = i;
    }
    // A statement the line rules do not read keeps its lines, so the module is written back as
    // it was, with its facts (name, kind, version) left unset.
    if (current)
        (void)current->assign(lines, start, lines.size() - 1);
}

const LineTable& MDLModuleParser::lines() const
{
    return impl->lines;
}

const std::vector<std::shared_ptr<MDLModuleParser::MDLVersionDesc>>& MDLModuleParser::versions() const
{
    return impl->versions;
}

const std::vector<std::shared_ptr<MDLModuleParser::ImportDesc>>& MDLModuleParser::imports() const
{
    return impl->imports;
}

const std::vector<std::shared_ptr<MDLModuleParser::DefinitionDesc>>& MDLModuleParser::definitions() const
{
    return impl->definitions;
}

void MDLModuleParser::copyLinesBetween(LineTable& out, const std::shared_ptr<Desc>& previous,
                                       const std::shared_ptr<Desc>& next) const
{
    const std::size_t start = previous ? std::size_t(previous->firstLine) + previous->lineCount() + 1 : 0;
    const std::size_t end = std::min(next ? std::size_t(next->firstLine) : impl->lines.size(), impl->lines.size());
    if (start < end)
        out.insert(out.end(), impl->lines.begin() + long(start), impl->lines.begin() + long(end));
}

// The first match in text order, so of several overloads with one name only the first is returned.
// Records whose head was not read have an empty name.
std::shared_ptr<MDLModuleParser::DefinitionDesc> MDLModuleParser::findDefinition(const std::string& name) const
{
    for (const auto& definition : impl->definitions)
        if (definition->name == name)
            return definition;
    return nullptr;
}

std::shared_ptr<MDLModuleParser::ImportDesc> MDLModuleParser::findImport(const std::string& name) const
{
    for (const auto& import : impl->imports)
        if (import->importedName == name)
            return import;
    return nullptr;
}

void MDLModuleParser::definitionsReferencing(std::vector<std::shared_ptr<DefinitionDesc>>& out,
                                             const std::shared_ptr<DefinitionDesc>& definition) const
{
    // Comparing names rather than records also leaves out overloads of the definition itself.
    // Results are appended to `out`, which is not cleared, and `definition` must not be null.
    for (const auto& candidate : impl->definitions)
        if (candidate->name != definition->name && candidate->references(*definition))
            out.push_back(candidate);
}

bool MDLModuleParser::isReferenced(const std::shared_ptr<DefinitionDesc>& definition) const
{
    std::vector<std::shared_ptr<DefinitionDesc>> users;
    definitionsReferencing(users, definition);
    return !users.empty();
}

bool MDLModuleParser::isVersionLine(const std::string& text)
{
    return parseVersion(text).has_value();
}

bool MDLModuleParser::isImportLine(const std::string& text)
{
    return importKind(text) != 0;
}

bool MDLModuleParser::isExportLine(const std::string& text)
{
    std::string line = text;
    // trimLeft changes its argument, hence the copy. The blank after the word is part of the test,
    // so "exported" does not match.
    Zelk::Core::trimLeft(line);
    return line.starts_with("export ");
}

// "mdl 1.3;" gives 1 and 3. Words after the version are ignored, and so is a third part, as in
// "1.3.2".
std::optional<MDLModuleParser::Version> MDLModuleParser::parseVersion(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const std::string line = tabsToSpaces(trim(text));
    if (!line.starts_with("mdl "))
        return std::nullopt;
    const std::vector<std::string> pieces = Zelk::Core::splitString(line, ' ', false);
    if (pieces.size() < 2)
        return std::nullopt;
    std::string word = pieces[1];
    if (!word.empty() && word.back() == ';')
        word.pop_back();
    const std::vector<std::string> parts = Zelk::Core::splitString(word, '.', false);
    // A version part that is no number makes the line no version statement.
    const std::optional<std::uint32_t> major = parts.size() >= 2 ? readNumber(parts[0]) : std::nullopt;
    // Reading the minor part only after a major one was found also ensures that parts[1] exists.
    const std::optional<std::uint32_t> minor = major ? readNumber(parts[1]) : std::nullopt;
    if (!minor)
        return std::nullopt;
    return Version{*major, *minor};
}

int MDLModuleParser::importKind(const std::string& text)
{
    if (text.empty())
        return 0;
    const std::string line = tabsToSpaces(trim(text));
    if (line.starts_with("import "))
        return 1;
    // Both words must be on this one line, with blanks around "import"; a "using" line without it
    // is not taken for an import.
    if (line.starts_with("using ") && line.size() >= 8 && line.find(" import ") != std::string::npos)
        return 2;
    return 0;
}

// Appends to `words` without clearing it, and leaves it alone when the result is 0. The closing
// semicolon is dropped so that it does not stick to the last name.
int MDLModuleParser::splitImport(std::vector<std::string>& words, const std::string& text)
{
    const int kind = importKind(text);
    if (kind == 0)
        return kind;
    std::string line = tabsToSpaces(trim(text));
    if (!line.empty() && line.back() == ';')
        line.pop_back();
    const std::vector<std::string> pieces = Zelk::Core::splitString(line, ' ', false);
    words.insert(words.end(), pieces.begin(), pieces.end());
    return kind;
}

// Does not search on after a hit inside a longer word: "f" in "float f" gives noPosition from 0,
// but 6 from 6.
std::size_t MDLModuleParser::findWord(const std::string& text, const std::string& word, std::size_t from)
{
    const std::size_t at = text.find(word, from);
    if (at == std::string::npos || word.empty())
        return noPosition;
    const std::size_t after = at + word.size();
    if ((at > 0 && isIdentifierChar(text[at - 1])) || (after < text.size() && isIdentifierChar(text[after])))
        return noPosition;
    return at;
}

bool MDLModuleParser::isIdentifierChar(char c)
{
    // Plain ASCII ranges do not depend on the locale and are well defined for negative char
    // values, so a byte of a UTF-8 sequence counts as a word boundary.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace Zelk::IRay
