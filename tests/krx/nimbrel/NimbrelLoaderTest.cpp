// Nimbrel effect-description loaders: set-up, the search of effect folders before the built-in
// table, registration, generated code, reload, the module's default loader, and the include
// handler over shader roots and the embedded shader library.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelEffectPipelineBuild.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "krx/nimbrel/NimbrelServices.h"
#include "krx/nimbrel/NimbrelShaderIncludeTable.h"
#include "krx/nimbrel/NimbrelShaderIncludes.h"
#include "tests/krx/KrxModules.h"

namespace {

namespace fs = std::filesystem;
using namespace KRXNimbrelEffectDescLoaderModule;

// The source text is a marker and not shader code. Loading parses a description without compiling
// its stages, and a test can tell the file from the built-in text by looking for these words.
const char* const validClear = "[[technique.pass]]\ncs.source = 'from disk'\n";

// Each test gets its own temporary folder and the loaders it makes, and both are disposed of in
// TearDown. Tests use the loader's C table, or look inside through the object that loaderOf
// returns.
class KrxNimbrelLoaderTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        registerLoaderFactory(manager, 0);
        logger->addSink(&sink.sink);
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable array and not
        // a string literal. The path is copied into folder before the array goes out of scope.
        char pattern[] = "/tmp/krx-nimbrel-XXXXXX";
        folder = mkdtemp(pattern);
    }
    // The loaders go first, while the factory that made them is still registered and the sink
    // still listens. The folder is removed once no loader is left that could read from it.
    void TearDown() override
    {
        for (KRXNimbrelEffectDescLoader* table : loaders)
            destroyLoader(manager, table);
        logger->removeSink(&sink.sink);
        registerLoaderFactory(manager, 1);
        fs::remove_all(folder);
        KrxServicesTest::TearDown();
    }

    // Creates the missing parent folders and replaces a file that is already there. Binary mode
    // keeps the bytes as given, and the temporary stream is closed at the end of its statement, so
    // the file is complete when the path is returned.
    fs::path write(const std::string& relative, const std::string& text)
    {
        const fs::path path = folder / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Builds the C settings from strings. The pointer arrays refer to the parameters, which are
    // taken by value and so live until this function returns, long enough for createLoader to read
    // them.
    NimbrelEffectDescLoader& make(std::vector<std::string> effectPaths, std::vector<std::string> shaderRoots = {},
                                  std::vector<std::string> includeDirs = {})
    {
        std::vector<const char*> effects, roots, includes;
        for (const auto& text : effectPaths)
            effects.push_back(text.c_str());
        for (const auto& text : shaderRoots)
            roots.push_back(text.c_str());
        for (const auto& text : includeDirs)
            includes.push_back(text.c_str());
        const KRXNimbrelEffectDescLoaderSettings settings{
            static_cast<uint32_t>(effects.size()), effects.data(), static_cast<uint32_t>(roots.size()), roots.data(),
            static_cast<uint32_t>(includes.size()), includes.data()};
        // The fixture owns the loader from here on and destroys it in TearDown; a test must not do
        // so itself.
        loaders.push_back(createLoader(manager, &settings));
        // The reference stays good when more loaders are added, because the vector holds pointers
        // and moving those does not move the loaders.
        return *loaderOf(loaders.back());
    }
    // Creates the folder before giving its path, since a loader drops folders that do not exist
    // when it is made.
    std::string dir(const char* name)
    {
        fs::create_directories(folder / name);
        return (folder / name).string();
    }
    // The record handed to the effect database carries the loader's entry as its user data, and
    // the tests read the parsed description and the source path from there.
    static const NimbrelEffectDescEntry& entryOf(const KRXEffectDesc& record)
    {
        return *static_cast<const NimbrelEffectDescEntry*>(record.userData);
    }
    // Empties the sink as it reads, so each call gives what was logged since the one before.
    // Calling it without using the result discards messages a test does not care about.
    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages)
            texts.push_back(message.text);
        sink.messages.clear();
        return texts;
    }

    KrxRecordingSink sink;
    fs::path folder;
    std::vector<KRXNimbrelEffectDescLoader*> loaders;
};

TEST_F(KrxNimbrelLoaderTest, SetUpKeepsTheDirectoriesThatExist)
{
    // A plain file among the effect paths is kept in the list below: set-up asks whether a path
    // exists, not whether it is a directory.
    const std::string file = write("plain.txt", "x").string();
    NimbrelEffectDescLoader& loader =
        make({(folder / "missing").string(), dir("a"), file}, {(folder / "gone/../roots").string(), dir("r")},
             {"", "shaders", "/abs"});
    // The missing entry is dropped and the others keep their order, which is the order in which
    // they are searched.
    EXPECT_EQ(loader.effectPaths, (std::vector<fs::path>{folder / "a", file}));
    EXPECT_EQ(loader.shaderRoots, (std::vector<fs::path>{folder / "r"}));
    // Include directories are stored as given, even "/abs", with no check and no message. They are
    // relative parts joined to shader roots and embedded paths, so they need not exist by
    // themselves.
    EXPECT_EQ(loader.includeDirs, (std::vector<fs::path>{"", "shaders", "/abs"}));
    // The second message names "roots" although "gone/../roots" was passed in: the path is folded
    // before it is tested and reported.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Non-existing effect path directory: '" + (folder / "missing").string() + "'",
                              "Non-existing shader root path directory: '" + (folder / "roots").string() + "'"}));
    EXPECT_EQ(loader.shaderErrorLogLevel, 1u);

    // Null settings: no directories, and the built-in table still answers.
    loaders.push_back(createLoader(manager, nullptr));
    NimbrelEffectDescLoader& bare = *loaderOf(loaders.back());
    EXPECT_TRUE(bare.effectPaths.empty() && bare.shaderRoots.empty() && bare.includeDirs.empty());
    KRXEffectDesc record{};
    // Goes through the listener with its own context, the way the effect database calls a loader.
    // 0 means success.
    EXPECT_EQ(bare.listener.loadEffectDesc(bare.listener.context, "clear", &record), 0);
    // An empty source path marks an entry made from the built-in text.
    EXPECT_TRUE(entryOf(record).sourcePath.empty());
}

TEST_F(KrxNimbrelLoaderTest, TheFirstUsableFileWinsAndABrokenOneFallsBackToTheBuiltinText)
{
    struct Case {
        const char* name;
        // A null leaves the file out, while an empty string writes an empty file. The two cases
        // behave differently.
        const char* first;  // clear.toml in the first folder (null: none)
        const char* second; // and in the second
        int fromFolder;     // 1 or 2, or 0 for the built-in text
        std::vector<std::string> messagePrefixes;
    };
    // A broken file and an empty one are not treated alike. The broken one ends the search of the
    // folders, so the built-in text is used although the second folder has a good file. The empty
    // one is logged and skipped, and the second folder answers.
    const std::vector<Case> cases = {
        {"in both folders", validClear, validClear, 1, {}},
        {"only in the second", nullptr, validClear, 2, {}},
        {"broken in the first", "technique = [", validClear, 0, {"Error parsing toml:\n"}},
        {"empty in the first", "", validClear, 2, {"Empty file contents from reading file "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row wrote. Otherwise the "only in the second" row would still
        // find the first folder's file.
        fs::remove_all(folder / "one");
        fs::remove_all(folder / "two");
        if (c.first)
            write("one/clear.toml", c.first);
        if (c.second)
            write("two/clear.toml", c.second);
        // A new loader for each row, because a loader keeps the first description it loaded under
        // a name and would answer "clear" from that. dir() also creates a folder into which the
        // row wrote nothing, so no message about a missing folder disturbs the count.
        NimbrelEffectDescLoader& loader = make({dir("one"), dir("two")});
        KRXEffectDesc record{};
        ASSERT_EQ(loadEffectDesc(&loader, "clear", &record), 0);
        const NimbrelEffectDescEntry& entry = entryOf(record);
        const fs::path expected = c.fromFolder == 1 ? folder / "one/clear.toml"
                                  : c.fromFolder == 2 ? folder / "two/clear.toml"
                                                      : fs::path();
        EXPECT_EQ(entry.sourcePath, expected);
        // Comparing the two conditions covers both directions: the marker must be there when a
        // folder answered and must be absent when the built-in text did.
        EXPECT_EQ(entry.parsedDesc.techniques.at(0).passes.at(0).stages.at(0).source == "from disk",
                  c.fromFolder != 0);
        const std::vector<std::string> logged = messages();
        // The counts have to agree before the loop, which uses one index for both lists. Only
        // prefixes are compared, since the messages go on with the library's text or a file path.
        ASSERT_EQ(logged.size(), c.messagePrefixes.size());
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_EQ(logged[i].rfind(c.messagePrefixes[i], 0), 0u) << logged[i];
    }
}

TEST_F(KrxNimbrelLoaderTest, NamesAreFileNamesBelowEachFolder)
{
    // The name "sub/x" gets ".toml" appended and is joined to the folder, so a slash in a name
    // reaches into subfolders.
    write("fx/sub/x.toml", validClear);
    write("fx/.toml", validClear);
    NimbrelEffectDescLoader& loader = make({dir("fx")});
    KRXEffectDesc record{};
    EXPECT_EQ(loadEffectDesc(&loader, "sub/x", &record), 0);
    EXPECT_EQ(entryOf(record).sourcePath, folder / "fx/sub/x.toml");
    EXPECT_EQ(loadEffectDesc(&loader, "", &record), 0); // the empty name is ".toml"

    // Unknown, or too long for the file system: nothing written, the built-in table consulted.
    KRXEffectDesc untouched{reinterpret_cast<void*>(1), nullptr, nullptr, nullptr, nullptr, nullptr};
    // The record starts with a marker in its user data, and a failed load must leave it there. -3
    // is the result both for a name found nowhere and for one whose file could not be read.
    EXPECT_EQ(loadEffectDesc(&loader, "nowhere", &untouched), -3);
    EXPECT_EQ(untouched.userData, reinterpret_cast<void*>(1));
    // A name that nobody knows is not reported by the loader; the caller has the result code for
    // that.
    EXPECT_TRUE(messages().empty());
    // 5000 characters exceed what Linux allows for a file name or a path, so the file system gives
    // an error instead of "not found". That is logged once and the search goes on to the built-in
    // table, which does not know the name either.
    const std::string tooLong(5000, 'n');
    EXPECT_EQ(loadEffectDesc(&loader, tooLong.c_str(), &untouched), -3);
    const std::vector<std::string> logged = messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Error reading file ", 0), 0u);
    EXPECT_EQ(untouched.userData, reinterpret_cast<void*>(1));
}

TEST_F(KrxNimbrelLoaderTest, TheFirstEntryOfANameStays)
{
    const fs::path file = write("fx/clear.toml", validClear);
    NimbrelEffectDescLoader& loader = make({dir("fx")});
    KRXEffectDesc first{}, again{}, fromText{};
    ASSERT_EQ(loadEffectDesc(&loader, "clear", &first), 0);
    // The file now differs from what was loaded, so the next load shows whether the loader reads
    // it again or answers from its entry.
    write("fx/clear.toml", "[[technique]]\ntag = 'Changed'\npass = []\n");
    ASSERT_EQ(loadEffectDesc(&loader, "clear", &again), 0);
    // The same pointer, so the edited file was not taken up. New contents come in through reload
    // alone.
    EXPECT_EQ(again.userData, first.userData);
    // A valid text under a name already taken succeeds but changes nothing: the caller receives
    // the existing entry, and its own text is dropped.
    ASSERT_EQ(loader.table.loadEffectDescFromText(&loader, "clear", "technique = []", &fromText), 0);
    EXPECT_EQ(fromText.userData, first.userData);
    // A broken text fails even though the name has an entry, so the text is parsed before the
    // existing entry is given back.
    EXPECT_EQ(loader.table.loadEffectDescFromText(&loader, "clear", "technique = [", &fromText), -3);
    EXPECT_EQ(entryOf(first).parsedDesc.techniques.at(0).tag, "");
    EXPECT_EQ(loader.effectDescs.size(), 1u);

    // Reload keeps the description on a broken edit and takes the fixed one.
    KRXEffectDesc record = first;
    // The file still holds the 'Changed' text written above. Reload works on the entry in place,
    // so records handed out earlier see the new description through the same pointer, and the
    // version it returns goes to 1.
    EXPECT_EQ(record.reload(record.userData), 1u);
    EXPECT_EQ(entryOf(record).parsedDesc.techniques.at(0).tag, "Changed");
    // Discards the messages so far, among them the parse error of the broken text, so that the
    // checks below see those of reload alone.
    messages();
    write("fx/clear.toml", "technique = [");
    // The version stays at 1, which tells the caller that nothing changed. The parser's own error
    // is logged before the reload message, hence the look at the last one.
    EXPECT_EQ(record.reload(record.userData), 1u);
    EXPECT_EQ(messages().back(), "Cannot reload, failed to parse effect desc from file " + file.string());
    EXPECT_EQ(entryOf(record).parsedDesc.techniques.at(0).tag, "Changed");
    fs::remove(file);
    // A deleted file leaves the description and the version as they were, with a message of its
    // own.
    EXPECT_EQ(record.reload(record.userData), 1u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot reload, file " + file.string() + " does not exist anymore."}));
    write("fx/clear.toml", validClear);
    // One more successful reload makes it 2. The failed attempts in between did not count.
    EXPECT_EQ(record.reload(record.userData), 2u);
    EXPECT_EQ(record.getVersion(record.userData), 2u);
    // Starts at 99 so that the 0 below must have been written by the call. A null array asks for
    // the count alone, and this description has no properties.
    uint32_t count = 99;
    record.getProperties(record.userData, &count, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(KrxNimbrelLoaderTest, GeneratedCodeIsBoundUnderItsHash)
{
    NimbrelEffectDescLoader& loader = make({});
    const KRXNimbrelEffectDescLoader& table = loader.table;
    // The code is stored under the hash of its text, so the caller can work out the key itself,
    // and binding the same text again gives the same key.
    const uint64_t hash = table.bindGeneratedCode(table.context, "float f();");
    EXPECT_EQ(hash, hashString64("float f();"));
    EXPECT_EQ(table.bindGeneratedCode(table.context, "float f();"), hash);
    table.bindGeneratedCode(table.context, "float g();");
    // Three calls have bound two different texts, so the repeated one took no second place.
    EXPECT_EQ(loader.generatedCodes.size(), 2u);
    // One call removes the code although it was bound twice: bindings are not counted. The result
    // tells whether there was something to remove, hence 0 the second time.
    EXPECT_EQ(table.unbindGeneratedCode(table.context, hash), 1u);
    EXPECT_EQ(table.unbindGeneratedCode(table.context, hash), 0u);
    table.setShaderErrorLogLevel(table.context, 3);
    EXPECT_EQ(loader.shaderErrorLogLevel, 3u);
}

TEST_F(KrxNimbrelLoaderTest, TheModuleAnswersTheEffectDatabaseUntilItUnloads)
{
    // Loads the module the way the host does, with 0 for load and 1 for unload. It makes its own
    // default loader, which does not go into the loaders list and is not destroyed by TearDown.
    krxNimbrelLoaderModuleEntry(manager, 0);
    std::vector<void*> listeners(16);
    // There is room for 16 listeners and exactly one must answer. It is an assertion because the
    // next line uses the first element.
    ASSERT_EQ(manager->getListeners("IKRXEffectDescLoader", 16, listeners.data()), 1u);
    const auto* listener = static_cast<const IKRXEffectDescLoader*>(listeners[0]);
    KRXEffectDesc record{};
    EXPECT_EQ(listener->loadEffectDesc(listener->context, "clear", &record), 0);
    EXPECT_EQ(entryOf(record).name, "clear");
    KRXNimbrelEffectDescLoader* table = nullptr;
    krxRequest(manager, "KRXNimbrelEffectDescLoader", sizeof(KRXNimbrelEffectDescLoader), &table);
    // These are the include directories of the default loader. The embedded stage tests below
    // repeat the same list, so a change here belongs there as well.
    EXPECT_EQ(loaderOf(table)->includeDirs,
              (std::vector<fs::path>{"", "shaders", "shaders/include", "vumo/debug_settings/headers/include"}));
    krxNimbrelLoaderModuleEntry(manager, 1);
    // After unloading, the effect database must find neither a listener nor an interface, as both
    // would point into a loader that is gone.
    EXPECT_EQ(manager->getListeners("IKRXEffectDescLoader", 16, listeners.data()), 0u);
    EXPECT_EQ(manager->hasInterface("KRXNimbrelEffectDescLoader"), 0);
    EXPECT_EQ(manager->hasInterface("IKRXNimbrelEffectDescLoader"), 0);
    registerLoaderFactory(manager, 0); // for the fixture's teardown
}

// The embedded shader library and the include handler.

TEST(KrxNimbrelShaderIncludeTable, MatchesOnlyTheIdenticalRelativePath)
{
    // Both kinds of slash and a doubled slash are treated as the same separator. Otherwise the
    // path must be identical: letter case counts, and a leading "./" or "/" makes it a different
    // path.
    struct Case {
        const char* path;
        bool found;
    };
    const Case cases[] = {{"shaders/rasterizer/shaders/clear.frag", true},
                          {"shaders\\rasterizer\\shaders\\clear.frag", true},
                          {"shaders//rasterizer/shaders/clear.frag", true},
                          {"rasterizer/shaders/clear.frag", false},
                          {"Shaders/rasterizer/shaders/clear.frag", false},
                          {"./shaders/rasterizer/shaders/clear.frag", false},
                          {"/shaders/rasterizer/shaders/clear.frag", false}};
    // The first lookups race; every thread sees the one table.
    std::vector<const char*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that no longer grows, so no lock is needed.
    // The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            std::string_view text;
            if (findEmbeddedShaderInclude("shaders/rasterizer/shaders/clear.frag", &text))
                seen[i] = text.data();
        });
    for (std::thread& thread : threads)
        thread.join();
    // One distinct address means that all threads were given the same text and not copies of it. A
    // single failed lookup would add a null as a second value; if all had failed, the set would
    // hold just the null, which is why the next line tests for that.
    EXPECT_EQ(std::set<const char*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
    for (const Case& c : cases) {
        // The marker shows whether the call wrote to its output: a failed lookup must leave it
        // alone.
        std::string_view text = "untouched";
        EXPECT_EQ(findEmbeddedShaderInclude(c.path, &text), c.found) << c.path;
        EXPECT_EQ(text == "untouched", !c.found) << c.path;
    }
}

// Runs the include handler without a compiler. The entry is a member, because the build context
// keeps a pointer to it after resolve has returned.
class KrxNimbrelIncludeTest : public KrxNimbrelLoaderTest {
protected:
    // Resolves as a build of an entry of `loader` does; the result's name and text, or
    // "(none)".
    std::pair<std::string, std::string> resolve(NimbrelEffectDescLoader& loader, const char* name,
                                                const char* includer, bool hasHash = false, uint64_t hash = 0)
    {
        entry.loader = &loader;
        // The handler's resolve takes just the two names. The loader, and the hash of the
        // generated code, reach it through this context, which therefore has to be set before each
        // call.
        shaderBuildContext() = {hasHash, &entry, hash};
        const KRXIncludeResolver& handler = shaderIncludeHandler().payload;
        void* result = handler.resolve(name, includer);
        // A null result means that nothing was found. It gets a name of its own here because a
        // result with an empty name also exists and means a failed generated-code directive.
        if (!result)
            return {"(none)", ""};
        // Name and text are copied before the release, since they belong to the result. The text
        // is taken with its size, so a NUL inside it would show up in the comparison.
        std::pair<std::string, std::string> answer{handler.name(result),
                                                   std::string(handler.data(result), handler.size(result))};
        handler.release(result, nullptr);
        return answer;
    }
    NimbrelEffectDescEntry entry{};
};

TEST_F(KrxNimbrelIncludeTest, SourcesAreTriedInOrderWithTheirMessages)
{
    std::string_view embeddedClear;
    ASSERT_TRUE(findEmbeddedShaderInclude("shaders/rasterizer/shaders/clear.frag", &embeddedClear));
    const std::vector<std::string> defaults = {"", "shaders", "shaders/include"};
    // No shader roots, so this loader can answer from the embedded library alone.
    NimbrelEffectDescLoader& builtin = make({}, {}, defaults);
    const char* inlineName = "::inline.technique[0].pass[0].ps";
    // The includer is an inline stage without a folder of its own. The name alone matches nothing
    // in the library; joined to the include directory "shaders" it does, and the result carries
    // that full library path.
    EXPECT_EQ(resolve(builtin, "rasterizer/shaders/clear.frag", inlineName),
              std::make_pair(std::string("shaders/rasterizer/shaders/clear.frag"), std::string(embeddedClear)));
    EXPECT_EQ(resolve(builtin, "rasterizer\\shaders\\clear.frag", inlineName).first,
              "shaders/rasterizer/shaders/clear.frag");
    // Beside an embedded includer first, with ".." folded.
    EXPECT_EQ(resolve(builtin, "../shaders/clear.frag", "shaders/rasterizer/include/x.h").first,
              "shaders/rasterizer/shaders/clear.frag");
    // The attempts that failed on the way, such as the one with the empty include directory, are
    // not reported when a later one succeeds.
    EXPECT_TRUE(messages().empty());
    // One message for the whole search, naming the request and the includer, and not one for each
    // directory tried.
    EXPECT_EQ(resolve(builtin, "nowhere.h", inlineName).first, "(none)");
    EXPECT_EQ(messages(), (std::vector<std::string>{"Couldn't find nowhere.h, while trying to #include it from " +
                                                    std::string(inlineName) + "."}));

    // A shader root wins over the embedded file; an empty file is skipped with its message; a
    // NUL ends a text; a file beside the effect is found through the root.
    write("root/shaders/rasterizer/shaders/clear.frag", std::string("on disk\0rest", 12));
    write("empty/shaders/rasterizer/shaders/clear.frag", "");
    write("fx/local.h", "beside");
    // The root with the empty file comes first, so the search has to pass over it to reach the
    // good file in the second.
    NimbrelEffectDescLoader& rooted = make({}, {dir("empty"), dir("root")}, defaults);
    const auto onDisk = resolve(rooted, "rasterizer/shaders/clear.frag", inlineName);
    // The file was written with 12 bytes: "on disk", a NUL and "rest". The text ends before the
    // NUL with 7 characters. The name is the full path on disk, where an embedded text has its
    // library path.
    EXPECT_EQ(onDisk, std::make_pair((folder / "root/shaders/rasterizer/shaders/clear.frag").string(),
                                     std::string("on disk")));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Include handling failed, empty file contents from reading file " +
                                                    (folder / "empty/shaders/rasterizer/shaders/clear.frag").string()}));
    // An includer is the effect file's path, then "::" and the source's name. The part before "::"
    // gives the folder in which "local.h" is looked for.
    const std::string effectIncluder = (folder / "fx/a.toml").string() + "::VertexShader";
    EXPECT_EQ(resolve(rooted, "local.h", effectIncluder.c_str()).second, "beside");
    EXPECT_EQ(resolve(builtin, "local.h", effectIncluder.c_str()).first, "(none)"); // no shader root
}

TEST_F(KrxNimbrelIncludeTest, GeneratedCodeComesFromTheBuildsHash)
{
    NimbrelEffectDescLoader& loader = make({});
    const uint64_t hash = loader.table.bindGeneratedCode(&loader, "float generated();");
    // Discards whatever binding the code may have logged, so the check for silence below concerns
    // the include alone.
    messages();
    // The result is named by the decimal digits of the hash, since generated code has no path.
    EXPECT_EQ(resolve(loader, "$GeneratedCodeBlock$", "::x", true, hash),
              std::make_pair(std::to_string(hash), std::string("float generated();")));
    EXPECT_TRUE(messages().empty());
    const std::string failure = "Error parsing generated code block tag without any code hash bound from ::x";
    // Without a hash, or with one under which no code is bound, the directive fails (empty name).
    for (const auto& [hasHash, requested] : {std::pair{false, hash}, std::pair{true, hash + 1}}) {
        // An empty name, not "(none)": the handler does return a result here, and like any other
        // it has to be released.
        EXPECT_EQ(resolve(loader, "$GeneratedCodeBlock$", "::x", hasHash, requested).first, "");
        EXPECT_EQ(messages(), (std::vector<std::string>{failure}));
    }
}

} // namespace

namespace {

// The library holds the texts every built-in effect includes (the 183 of its list and the three
// shadow-map stages), none of them empty.
TEST(KrxNimbrelEmbeddedLibrary, HoldsEveryTextOfTheBuiltInEffectsAndNoEmptyOne)
{
    const std::vector<fs::path> paths = embeddedShaderIncludePaths();
    EXPECT_EQ(paths.size(), 186u);
    // Every path in the list must be found by the lookup in exactly the form in which it is
    // listed.
    for (const fs::path& path : paths) {
        std::string_view text;
        ASSERT_TRUE(findEmbeddedShaderInclude(path, &text)) << path;
        EXPECT_FALSE(text.empty()) << path;
    }
    std::string_view text;
    // The count alone would not show which texts are present. These come from different folders,
    // among them the debug settings, which lie outside "shaders", and one of the shadow-map
    // stages.
    for (const char* path : {"shaders/include/raytracing_scene_bindings.h", "shaders/include/bsdf/oqm_bsdf.h",
                             "vumo/debug_settings/headers/include/nimbrel/nimbrel_debug_settings_members.h",
                             "shaders/rasterizer/shaders/oqm_shadowmap.tese"})
        EXPECT_TRUE(findEmbeddedShaderInclude(path, &text)) << path;
}

// Every stage of the embedded library compiles, with its includes answered by the handler over
// the default loader's include directories, behind the preamble and stage define that effect
// builds put first.
class KrxNimbrelEmbeddedStagesTest : public KrxNimbrelIncludeTest {};

TEST_F(KrxNimbrelEmbeddedStagesTest, EveryEmbeddedStageCompiles)
{
    // The compiler's interface can be requested only after its module has been loaded, and is not
    // used again after the unloading at the end.
    krxShaderCompilerModuleEntry(manager, 0);
    IKRXShaderCompiler2* compiler = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    NimbrelEffectDescLoader& loader =
        make({}, {}, {"", "shaders", "shaders/include", "vumo/debug_settings/headers/include"});
    entry.loader = &loader;
    shaderBuildContext() = {false, &entry, 0};
    // The file extension picks the stage bit and the define by which the shared headers know the
    // stage. Files with other extensions are headers, which get compiled through the stages that
    // include them.
    const std::vector<std::pair<std::string, std::pair<uint32_t, const char*>>> stages = {
        {".vert", {1, "#define SHADER_STAGE_VERTEX 1\n"}},
        {".tesc", {2, "#define SHADER_STAGE_HULL 1\n"}},
        {".tese", {4, "#define SHADER_STAGE_DOMAIN 1\n"}},
        {".frag", {16, "#define SHADER_STAGE_PIXEL 1\n"}},
        {".comp", {32, "#define SHADER_STAGE_COMPUTE 1\n"}}};
    const std::string preamble = glslPreamble;
    size_t compiled = 0;
    for (const fs::path& path : embeddedShaderIncludePaths()) {
        for (const auto& [extension, stage] : stages) {
            if (path.extension() != extension)
                continue;
            SCOPED_TRACE(path.string());
            // "shaders/rasterizer/shaders/clear.frag" becomes "rasterizer/shaders/clear.frag", and
            // the handler finds it again through the include directory "shaders", as it would for
            // an effect's own include line.
            const std::string name = path.lexically_relative("shaders").string();
            // The preamble and the define stand before the include, because the included text is
            // preprocessed with what precedes it.
            const std::string source = preamble + stage.second + "#include \"" + name + "\"\n";
            // The request holds pointers into source, which must therefore live until compile has
            // returned.
            const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", "::test",
                                                stage.first,   KRXShaderSource_GLSL, 0, nullptr,
                                                &shaderIncludeHandler().header};
            KRXShaderBlob blob{};
            EXPECT_EQ(compiler->compile(&request, 0, memory->heap, &blob), 0u);
            EXPECT_GT(blob.size, 0u);
            // The blob was allocated from the heap passed to compile and goes back to that same
            // heap. A failed compile fails the expectation above and the loop goes on, so the data
            // may be null here.
            if (blob.data)
                memory->heap->release(memory->heap->userData, blob.data);
            ++compiled;
        }
    }
    // Without this the test would pass if no path had a stage extension and the loop compiled
    // nothing.
    EXPECT_GT(compiled, 0u);
    // An include that could not be resolved would have left a message in the sink.
    EXPECT_TRUE(messages().empty());
    krxShaderCompilerModuleEntry(manager, 1);
}

// The records shared with host code have the sizes krx/README.md gives: each is held by a std140
// uniform block of its own binding in a probe stage compiled from the embedded library, and
// reflection reports the block's size.
TEST_F(KrxNimbrelEmbeddedStagesTest, SharedRecordsHaveTheirDocumentedSizes)
{
    krxShaderCompilerModuleEntry(manager, 0);
    krxShaderReflectionModuleEntry(manager, 0);
    IKRXShaderCompiler2* compiler = nullptr;
    IKRXShaderReflection* reflection = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    krxRequest(manager, "IKRXShaderReflection", sizeof(IKRXShaderReflection), &reflection);
    NimbrelEffectDescLoader& loader =
        make({}, {}, {"", "shaders", "shaders/include", "vumo/debug_settings/headers/include"});
    entry.loader = &loader;
    shaderBuildContext() = {false, &entry, 0};
    // The position in this list is also the binding number of the record's block, which is how the
    // sizes are matched up again after reflection.
    const std::vector<std::pair<std::string, uint32_t>> records = {
        {"SceneConstants", 848}, {"Camera", 352},          {"BackgroundInfo", 48},   {"EnvLight", 96},
        {"AABB", 32},            {"OstrellStandardMaterial", 480}, {"OpenPbrMaterial", 192},
        {"ShadowCatchingMaterial", 48}, {"EmittingMaterial", 32}, {"MxMaterial", 160}, {"MaterialTexture", 32},
        {"SphereLight", 48},     {"RectLight", 64},        {"DiskLight", 48},        {"SunLight", 32},
        {"Vertex", 48},          {"DebugSettings", 32},    {"RayTracingGeometry", 16}, {"OitNode", 16},
        {"PointRecord", 32},     {"SplatRecord", 64},      {"AliasEntry", 8}};
    // The headers that declare the records come first, behind the compute define; the probe blocks
    // are added after them.
    std::string source = std::string(glslPreamble) + "#define SHADER_STAGE_COMPUTE 1\n"
                         "#include \"include/scene_bindings.h\"\n"
                         "#include \"include/raytracing_scene_binding_includes.h\"\n"
                         "#include \"rasterizer/include/point_cloud_bindings.h\"\n"
                         "layout(local_size_x = 1) in;\n";
    std::string reads;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string index = std::to_string(i);
        // For the first record this adds "layout(set = 7, binding = 0, std140) uniform Probe0 {
        // SceneConstants record0; };". A block of its own for each record makes the block's size
        // the record's size.
        source += "layout(set = 7, binding = " + index + ", std140) uniform Probe" + index + " { " + records[i].first +
                  " record" + index + "; };\n";
        // Comparing a record with itself reads all its members without naming one, so the same
        // line serves every type. The sum goes into the output buffer, which makes each block part
        // of the shader's result.
        reads += " + float(record" + index + " == record" + index + ")";
    }
    source += "layout(set = 6, binding = 0, std430) buffer Out { float result; };\nvoid main() { result = 0.0" + reads +
              "; }\n";
    // Unoptimised, so every block stays in the code.
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", "::probe", 32, KRXShaderSource_GLSL,
                                        KRXShaderCompileFlag_NoStandardPasses | KRXShaderCompileFlag_KeepDebugInfo,
                                        nullptr, &shaderIncludeHandler().header};
    KRXShaderBlob blob{};
    ASSERT_EQ(compiler->compile(&request, 0, memory->heap, &blob), 0u) << (messages().empty() ? "" : messages()[0]);
    // The reflection is made from the compiled code, and the data it returns belongs to the
    // handle, so it is read before the handle is destroyed.
    KRXShaderReflectionHandle handle = reflection->create(0, blob.data, blob.size);
    const KRXShaderReflectionData* data = reflection->getReflection(handle);
    // Starts at zero, so a block that reflection does not report shows up as a wrong size for its
    // record.
    std::vector<uint32_t> sizes(records.size(), 0);
    // The included headers may declare uniform blocks too, so only set 7 is looked at. The test of
    // the binding keeps the index inside the vector.
    for (uint32_t i = 0; i < data->uniformBufferCount; ++i)
        if (data->uniformBuffers[i].set == 7 && data->uniformBuffers[i].binding < records.size())
            sizes[data->uniformBuffers[i].binding] = data->uniformBuffers[i].size;
    // std140 rounds the size of a structure up to a multiple of 16. AliasEntry with its 8 bytes is
    // reported as (8 + 15) / 16 * 16 = 16, while 848 is 53 times 16 and stays as it is.
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(sizes[i], (records[i].second + 15) / 16 * 16) << records[i].first;
    // The handle and the blob are given back while the modules they came from are still loaded;
    // the modules are then unloaded in the reverse of their loading order.
    reflection->destroy(handle);
    memory->heap->release(memory->heap->userData, blob.data);
    krxShaderReflectionModuleEntry(manager, 1);
    krxShaderCompilerModuleEntry(manager, 1);
}

} // namespace
