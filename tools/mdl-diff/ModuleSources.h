// The modules the comparison feeds to both sides: public and test modules as they are, their
// mutations, and generated modules (with their mutations), each chosen from its index and the
// seed alone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace MdlDiff {

// A module file of a collection, with the folder it needs around it: `context` is the search
// root it was found under (its siblings are laid beside the case, so relative imports find
// them), `package` the folder below that root that holds it ("" for the root).
struct ModuleFile {
    std::string origin; // the file, as found
    std::string text;
    std::filesystem::path context;
    std::string package;
};

// A module to judge: its text and where it is laid.
struct Case {
    std::string source;   // "corpus", "data", "corpus-mutant", "data-mutant", "generated", "generated-mutant"
    std::string origin;   // the file it came from, or "grammar"
    std::string mutation; // the operators applied, "" for none
    std::string text;
    std::filesystem::path context; // empty: the case stands alone
    std::string package;
};

class ModuleSources {
public:
    // Reads the modules of the public corpus (one search root per folder below `corpus`) and
    // every `*.mdl` below `data` (each with its folder as its root).
    ModuleSources(const std::filesystem::path& corpus, const std::filesystem::path& data);

    std::size_t originalCount() const { return m_corpus.size() + m_data.size(); }
    std::size_t corpusCount() const { return m_corpus.size(); }
    std::size_t dataCount() const { return m_data.size(); }

    // The case of `index`: the originals come first, then mutations and generated modules.
    // Mutations of one batch (`index / batchSize`) share the corpus release and the test folder
    // they come from, so that a batch needs few search roots.
    Case at(std::uint64_t seed, std::size_t index, std::size_t batchSize) const;

private:
    std::vector<ModuleFile> m_corpus;
    std::vector<ModuleFile> m_data;
};

} // namespace MdlDiff
