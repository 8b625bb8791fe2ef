#pragma once
// Cuts MDL module text into statements by fixed line rules: versions, imports, exported definitions.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::IRay {

using LineTable = std::vector<std::string>;

// A span of text in a line table, from an opening to a closing character or token.
struct StringTableBlock
{
    struct Position
    {
        const LineTable* table = nullptr;
        std::uint64_t line = 0;
        std::uint64_t column = 0;

        char character() const;
        void advance();
        bool atEnd() const;
        bool matches(const std::string& text) const;
    };

    explicit StringTableBlock(const LineTable* lines);

    // Finds the first balanced pair from `from` on; brackets in comments and strings count.
    bool findPair(const std::string& open, const std::string& close, const Position& from);
    bool findPair(const std::string& open, const std::string& close);

    const LineTable* table;
    Position begin;
    Position end;
};

// Cuts MDL module text into statements by fixed line rules (it does not parse MDL): version
// statements, imports and exported definitions, each with its lines and a few facts read
// from its first line.
class MDLModuleParser
{
public:
    class Desc
    {
    public:
        Desc() = default;
        virtual ~Desc() = default;
        Desc(const Desc&) = delete;
        Desc& operator=(const Desc&) = delete;

        virtual std::size_t lineCount() const { return lines.size(); }
        // Reads the facts from the lines; false when the line rules do not read them.
        [[nodiscard]] virtual bool analyse() = 0;

        // Takes lines first to last of the table (both included) and reads the facts again.
        [[nodiscard]] bool assign(const LineTable& table, std::size_t first, std::size_t last);
        void appendLinesTo(LineTable& out) const;

        LineTable lines;
        std::uint64_t firstLine = 0;
        std::shared_ptr<StringTableBlock> parameters;
        std::shared_ptr<StringTableBlock> annotations;
    };

    class MDLVersionDesc : public Desc
    {
    public:
        std::size_t lineCount() const override { return 1; }
        [[nodiscard]] bool analyse() override;

        std::uint32_t major = 0;
        std::uint32_t minor = 0;
    };

    class ImportDesc : public Desc
    {
    public:
        std::size_t lineCount() const override { return 1; }
        [[nodiscard]] bool analyse() override;

        std::string importedName;
        std::string statement;
    };

    class DefinitionDesc : public Desc
    {
    public:
        enum Kind : std::uint32_t {
            Other = 0,
            Constant = 1,
            Function = 2,
            Material = 3,
            MaterialVariant = 4,
            Enum = 5,
            Struct = 6,
            Annotation = 7,
        };

        [[nodiscard]] bool analyse() override;

        // Edits give a new record over an edited copy of the lines; this one stays.
        std::shared_ptr<DefinitionDesc> withAnnotation(const std::string& annotation) const;
        std::shared_ptr<DefinitionDesc> withoutExport() const;
        std::shared_ptr<DefinitionDesc> withName(const std::string& newName) const;
        // Whether a line after the first uses the name of `other` as a whole identifier.
        bool references(const DefinitionDesc& other) const;

        std::uint32_t kind = Other;
        bool exported = false;
        std::string typeText;
        std::string name;
        std::string callee;

    private:
        std::shared_ptr<DefinitionDesc> fromLines(const LineTable& edited) const;
    };

    static constexpr std::size_t noPosition = std::numeric_limits<std::size_t>::max();

    // Reads the file as text lines; a file that cannot be opened gives no lines.
    explicit MDLModuleParser(const std::string& path);
    explicit MDLModuleParser(const LineTable& lines);
    ~MDLModuleParser();
    MDLModuleParser(const MDLModuleParser&) = delete;
    MDLModuleParser& operator=(const MDLModuleParser&) = delete;

    // Cuts the lines into statements; lines of no statement are skipped.
    void parse();

    const LineTable& lines() const;
    const std::vector<std::shared_ptr<MDLVersionDesc>>& versions() const;
    const std::vector<std::shared_ptr<ImportDesc>>& imports() const;
    const std::vector<std::shared_ptr<DefinitionDesc>>& definitions() const;

    // Appends the module lines between two statements (either may be empty).
    void copyLinesBetween(LineTable& out, const std::shared_ptr<Desc>& previous, const std::shared_ptr<Desc>& next) const;
    std::shared_ptr<DefinitionDesc> findDefinition(const std::string& name) const;
    std::shared_ptr<ImportDesc> findImport(const std::string& name) const;
    void definitionsReferencing(std::vector<std::shared_ptr<DefinitionDesc>>& out,
                                const std::shared_ptr<DefinitionDesc>& definition) const;
    bool isReferenced(const std::shared_ptr<DefinitionDesc>& definition) const;

    static bool isVersionLine(const std::string& text);
    static bool isImportLine(const std::string& text);
    static bool isExportLine(const std::string& text);
    // The version of an "mdl <major>.<minor>;" line; none for any other line.
    struct Version
    {
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
    };
    static std::optional<Version> parseVersion(const std::string& text);
    // 0 none, 1 "import ...", 2 "using ... import ...".
    static int importKind(const std::string& text);
    static int splitImport(std::vector<std::string>& words, const std::string& text);
    // First occurrence at or after `from` when it is a whole identifier, else noPosition.
    static std::size_t findWord(const std::string& text, const std::string& word, std::size_t from);
    static bool isIdentifierChar(char c);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Zelk::IRay
