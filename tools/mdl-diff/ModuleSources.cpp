/*
 * Loads MDL modules from two folder trees into memory and answers an index and a seed with one
 * case to compile. Both lists are filled in sorted path order, so over the same files an index
 * names the same module on each run. Indices below originalCount() return files unchanged, corpus
 * first. Higher ones draw from two generators: one shared by a batch picks the folder, one seeded
 * for the single case decides the rest.
 */
#include "ModuleSources.h"

#include "ModuleGenerator.h"
#include "Mutations.h"
#include "Random.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace MdlDiff {

namespace {

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> moduleFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // With the error_code overloads, an absent or unreadable folder ends the walk instead of
    // throwing, and files found so far are kept.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == ".mdl")
            files.push_back(it->path());
    // Directory iteration has no specified order; at() needs a stable one.
    std::sort(files.begin(), files.end());
    return files;
}

// The modules of `modules` that lie in the same folder as modules[pick] (a batch's test folder
// or corpus release), or all of them for the corpus' package folders.
std::vector<const ModuleFile*> sameContext(const std::vector<ModuleFile>& modules, std::size_t pick)
{
    std::vector<const ModuleFile*> found;
    for (const ModuleFile& module : modules)
        if (module.context == modules[pick].context)
            found.push_back(&module);
    return found;
}

} // namespace

ModuleSources::ModuleSources(const fs::path& corpus, const fs::path& data)
{
    std::error_code error;
    std::vector<fs::path> releases;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus, error))
        if (entry.is_directory(error))
            releases.push_back(entry.path());
    std::sort(releases.begin(), releases.end());
    for (const fs::path& release : releases)
        for (const fs::path& file : moduleFiles(release))
            m_corpus.push_back({file.string(), readText(file), release, file.parent_path().lexically_relative(release).string()});
    for (const fs::path& file : moduleFiles(data))
        m_data.push_back({file.string(), readText(file), file.parent_path(), ""});
}

Case ModuleSources::at(std::uint64_t seed, std::size_t index, std::size_t batchSize) const
{
    const auto original = [](const char* source, const ModuleFile& module) {
        return Case{source, module.origin, "", module.text, module.context, module.package};
    };
    if (index < m_corpus.size())
        return original("corpus", m_corpus[index]);
    if (index < originalCount())
        return original("data", m_data[index - m_corpus.size()]);
    // With batchSize 100, indices 1200 to 1299 divide to 12 and so share both picks. batchSize
    // must not be zero.
    Random batch(seed * 1000003 + index / batchSize);
    const std::size_t corpusPick = batch.below(m_corpus.size());
    const std::size_t dataPick = batch.below(m_data.size());
    Random random(seed * 0x100000001B3ull + index);
    Case result;
    // 0 to 14 mutates the corpus, 15 to 34 the data, 35 to 74 generates, 75 to 99 generates and
    // mutates. With an empty corpus, a roll of 7 falls through to the data branch.
    const std::size_t roll = random.below(100);
    // Corpus modules are large (a mutant compiles in about 20 times the time of the others).
    if (roll < 15 && !m_corpus.empty()) {
        result = original("corpus-mutant", *random.pick(sameContext(m_corpus, corpusPick)));
    } else if (roll < 35 && !m_data.empty()) {
        result = original("data-mutant", *random.pick(sameContext(m_data, dataPick)));
    } else {
        result = Case{roll < 75 ? "generated" : "generated-mutant", "grammar", "", generateModule(random), {}, ""};
        if (result.source == "generated")
            return result;
    }
    // A second mutation works on the text the first one left.
    const std::size_t mutations = 1 + (random.chance(30) ? 1 : 0);
    for (std::size_t i = 0; i < mutations; ++i)
        result.mutation += (i ? "+" : "") + mutate(result.text, random);
    return result;
}

} // namespace MdlDiff
