// The shader compiler module without a device: blobs, stages, optimiser flags, includes and logs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/shaders/ShaderCompiler.h"

namespace {

// The environment is read on each call, so VORNIK_TEST_DATA_DIR must be set for the run. The
// include test changes the working directory before it reads a fixture, so the value has to be an
// absolute path.
std::string krxShaderDir()
{
    return std::string(std::getenv("VORNIK_TEST_DATA_DIR")) + "/krx/shaders";
}

// Binary mode keeps the byte count handed to the compiler equal to the size on disk. A file that
// can't be opened gives an empty string and no error here, so a wrong fixture name only shows in
// the compile that follows.
std::string krxReadShader(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a compile handed to the request's log callback.
struct KrxCompileLog {
    std::vector<std::string> texts;
    // Joined without separators; the tests stream it into failure messages and search it for a
    // file name and line.
    std::string joined() const
    {
        std::string all;
        for (const auto& text : texts)
            all += text;
        return all;
    }
};

// Matches the function pointer in KRXShaderLogCallback, so the log to fill arrives as user data.
// The text is copied into a string and need not outlive the call.
void krxCollectLog(void* userData, const KRXShaderCompileDesc2*, const char* text)
{
    static_cast<KrxCompileLog*>(userData)->texts.push_back(text);
}

// Counts of the SPIR-V instructions the flag cases tell apart.
struct KrxSpirvCounts {
    uint32_t version = 0;
    int names = 0;            // OpName
    int functionVariables = 0; // OpVariable in the Function storage class
};

// Walks the module as SPIR-V lays it out: five header words with the version second, then
// instructions whose first word has the opcode in its low half and the length in words in its high
// half.
KrxSpirvCounts krxCountSpirv(const std::vector<uint32_t>& words)
{
    KrxSpirvCounts counts;
    counts.version = words.at(1);
    for (size_t at = 5; at < words.size();) {
        const uint32_t opcode = words[at] & 0xFFFF, count = words[at] >> 16;
        if (opcode == 5)
            ++counts.names;
        // The storage class is the fourth word of OpVariable, after the opcode word, the result
        // type and the result id, hence at + 3.
        if (opcode == 59 && words.at(at + 3) == 7)
            ++counts.functionVariables;
        // A length of zero would hold the loop on the same word for good, so it steps by one
        // instead.
        at += count ? count : 1;
    }
    return counts;
}

// Loads the compiler module for each test and listens on two channels: log collects what the
// request's callback hears, sink what goes to the engine's logger. Tests compare the two to see
// which way a message took.
class KrxShaderCompilerTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the manager, logger and memory used
        // below.
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        krxShaderCompilerModuleEntry(manager, 0);
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    }
    void TearDown() override
    {
        // Blobs go back to the heap they were allocated from, so this has to happen before the
        // base tear-down ends the services.
        for (const KRXShaderBlob& blob : blobs)
            memory->heap->release(memory->heap->userData, blob.data);
        krxShaderCompilerModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }

    // Compiles a fixture file under its full path; the blob is freed at tear-down.
    uint32_t compileFile(const std::string& file, uint32_t stage, uint32_t flags = 0,
                         const KRXExtensionHeader* chain = nullptr, const std::string& sourceName = "")
    {
        // Source and name are members because the request holds bare pointers into both strings;
        // they must stay unchanged until the compile returns.
        source = krxReadShader(krxShaderDir() + "/" + file);
        name = sourceName.empty() ? krxShaderDir() + "/" + file : sourceName;
        KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", name.c_str(),
                                      stage,         KRXShaderSource_GLSL, flags, &callback, chain};
        return compile(request);
    }
    // Takes every non-null blob into the list freed at tear-down, so a test may compile many times
    // and still only look at the latest result in blob.
    uint32_t compile(const KRXShaderCompileDesc2& request, uint32_t outputFormat = 0)
    {
        // Cleared first, so that a null blob.data after a failure comes from this compile and not
        // from an earlier one.
        blob = {};
        const uint32_t result = compiler->compile(&request, outputFormat, memory->heap, &blob);
        if (blob.data)
            blobs.push_back(blob);
        return result;
    }
    // Copies the code out of the latest blob, which starts with a 16-byte header. Needs a
    // successful compile before it, since blob.data is read unchecked, and a code size that is a
    // multiple of four.
    std::vector<uint32_t> words() const
    {
        KRXShaderBlobHeader header;
        std::memcpy(&header, blob.data, sizeof header);
        std::vector<uint32_t> code(header.codeSize / 4);
        std::memcpy(code.data(), static_cast<const char*>(blob.data) + 16, header.codeSize);
        return code;
    }

    IKRXShaderCompiler2* compiler = nullptr;
    KrxRecordingSink sink;
    KrxCompileLog log;
    KRXShaderLogCallback callback{krxCollectLog, &log};
    std::string source, name;
    KRXShaderBlob blob{};
    // Owns the memory; blob above is just a copy of the latest entry, or empty after a failure.
    std::vector<KRXShaderBlob> blobs;
};

TEST_F(KrxShaderCompilerTest, WrapsSpirvAndRefusesUnknownKindsAndFormats)
{
    // These bytes are no SPIR-V module, yet the compile succeeds: code of the SPIRV kind is
    // wrapped as it is, without being parsed.
    const char code[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    KRXShaderCompileDesc2 request{code, sizeof code, nullptr, "main", nullptr, 0, KRXShaderSource_SPIRV, 0, nullptr,
                                  nullptr};
    ASSERT_EQ(compile(request), 0u);
    // 16 bytes of header, 20 of code and 5 for "main" with its terminator make 41.
    ASSERT_EQ(blob.size, 41u);
    const auto* bytes = static_cast<const unsigned char*>(blob.data);
    // The last four bytes hold the code size, 20, in little-endian order.
    const unsigned char header[16] = {0x44, 0x44, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, header, 16), 0);
    EXPECT_EQ(std::memcmp(bytes + 16, code, 20), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 36), "main");

    // The output format is looked at before the source kind.
    request.sourceKind = 2;
    // Kind and format are both wrong here. Result 2 belongs to the format; the same request with
    // format 0 gives 1 for the kind.
    EXPECT_EQ(compile(request, 1), 2u);
    EXPECT_EQ(blob.size, 0u);
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_EQ(compile(request), 1u);

    // The older request reaches the same compile.
    IKRXShaderCompiler* older = nullptr;
    krxRequest(manager, "IKRXShaderCompiler", sizeof(IKRXShaderCompiler), &older);
    const KRXShaderCompileDesc shortRequest{code, sizeof code, "entry", 0, KRXShaderSource_SPIRV, 0, 0};
    // Called without the fixture's helper, so the blob has to be added to the list by hand to be
    // freed.
    ASSERT_EQ(older->compile(&shortRequest, memory->heap, &blob), 0u);
    blobs.push_back(blob);
    // Header, code and "entry" with its terminator: 42 bytes.
    EXPECT_EQ(blob.size, 16u + 20u + 6u);
}

TEST_F(KrxShaderCompilerTest, EveryStageKindCompilesToValidSpirv)
{
    struct Case {
        const char* file;
        uint32_t stage;
    };
    // One bit for each stage, with the values of Vulkan's shader stage flags.
    const Case cases[] = {{"triangle.vert", 0x1},   {"patch.tesc", 0x2},    {"patch.tese", 0x4},
                          {"passthrough.geom", 0x8}, {"gradient.frag", 0x10}, {"transform.comp", 0x20}};
    // The validator is optional: without spirv-val on the path the command returns non-zero, and
    // just the checks on the blob itself run.
    const bool haveValidator = std::system("spirv-val --version >/dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(compileFile(c.file, c.stage), 0u) << log.joined();
        const std::vector<uint32_t> code = words();
        // 16 for the header, the code, 4 for "main" and 1 for its terminator.
        EXPECT_EQ(blob.size, 17u + code.size() * 4 + 4);
        EXPECT_EQ(code.at(0), 0x07230203u);
        EXPECT_EQ(code.at(1), 0x00010300u); // SPIR-V 1.3 for the stages of Vulkan 1.1
        EXPECT_STREQ(static_cast<const char*>(blob.data) + 16 + code.size() * 4, "main");
        if (!haveValidator)
            continue;
        const auto path = std::filesystem::temp_directory_path() / "krx-shader-compiler-test.spv";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the validator opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size() * 4));
        EXPECT_EQ(std::system(("spirv-val --target-env vulkan1.1 " + path.string()).c_str()), 0);
        std::filesystem::remove(path);
    }
    // Six successful compiles must leave the callback unused.
    EXPECT_TRUE(log.texts.empty()) << log.joined();
}

TEST_F(KrxShaderCompilerTest, FlagsChooseTheOptimiserPassesAndDebugInformation)
{
    struct Case {
        uint32_t flags;
        bool names;     // debug names kept
        bool optimised; // function-local variables promoted away by the performance recipe
    };
    // In these rows names survive exactly where 0x20 is set, and local variables remain exactly
    // where 0x01 is set. 0x24 therefore keeps names in optimised code, and 0x02 looks like 0x00 to
    // both counts.
    const Case cases[] = {{0x00, false, true}, {0x01, false, false}, {0x21, true, false},
                          {0x24, true, true},  {0x02, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(compileFile("gradient.frag", 0x10, c.flags), 0u) << log.joined();
        const KrxSpirvCounts counts = krxCountSpirv(words());
        EXPECT_EQ(counts.names > 0, c.names);
        // The rows that expect variables to remain also prove that the fixture has some, so a
        // count of zero elsewhere is the optimiser's work.
        EXPECT_EQ(counts.functionVariables == 0, c.optimised);
    }
}

TEST_F(KrxShaderCompilerTest, InvalidStageIsLoggedAndCompiledAsVertex)
{
    // 0x3 has two stage bits set, so it names no single stage. The compile goes on and succeeds,
    // and the complaint reaches the logger rather than the callback.
    ASSERT_EQ(compileFile("triangle.vert", 0x3), 0u) << log.joined();
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].category, "ShaderVK");
    EXPECT_EQ(sink.messages[0].text, "invalid stage type (3)");
    EXPECT_EQ(sink.messages[0].level, 1u);
    // A fragment source does not compile as a vertex shader.
    EXPECT_EQ(compileFile("gradient.frag", 0), 0u);
    // 0x30 combines two stage bits as well; the compute source fails under the stage used instead.
    EXPECT_EQ(compileFile("transform.comp", 0x30), 4u);
}

TEST_F(KrxShaderCompilerTest, SyntaxErrorNamesItsLineThroughCallbackOrLogger)
{
    EXPECT_EQ(compileFile("syntax_error.frag", 0x10), 4u);
    EXPECT_EQ(blob.data, nullptr);
    // The full path was the source name, so only its tail and the line number, 5, are searched
    // for.
    EXPECT_NE(log.joined().find("syntax_error.frag:5:"), std::string::npos) << log.joined();
    EXPECT_TRUE(sink.messages.empty());

    // Without a callback the texts go to the logger as "<source>:\n<text>".
    callback.function = nullptr;
    source = krxReadShader(krxShaderDir() + "/syntax_error.frag");
    // The cast gives both list elements the type const char*; a bare nullptr would leave the
    // loop's list type undeducible.
    for (const char* sourceName : {"shaders/broken.frag", static_cast<const char*>(nullptr)}) {
        // Each round reads messages[0], which must come from its own compile.
        sink.messages.clear();
        const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", sourceName, 0x10,
                                            KRXShaderSource_GLSL, 0, nullptr, nullptr};
        EXPECT_EQ(compile(request), 4u);
        ASSERT_FALSE(sink.messages.empty());
        EXPECT_EQ(sink.messages[0].category, "Shader compiler");
        EXPECT_EQ(sink.messages[0].level, 1u);
        const std::string prefix = std::string(sourceName ? sourceName : "<unnamed shader>") + ":\n";
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(sink.messages[0].text.rfind(prefix, 0), 0u) << sink.messages[0].text;
        EXPECT_NE(sink.messages[0].text.find(":5:"), std::string::npos) << sink.messages[0].text;
    }
}

// Include observers: what the notifier and listener elements saw.
struct KrxIncludeSeen {
    std::vector<std::string> notified;
    std::vector<std::string> heard; // "<header> from <includer>: <length>"
};

void krxNotify(void* userData, const char* path)
{
    static_cast<KrxIncludeSeen*>(userData)->notified.push_back(path);
}

void krxListen(void* userData, const char* header, const char* includer, const char*, uint64_t length)
{
    // Cut to the part after the last slash so that expectations don't depend on the data folder.
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    const std::string includerName = includer;
    static_cast<KrxIncludeSeen*>(userData)->heard.push_back(
        std::string(header) + " from " + includerName.substr(includerName.find_last_of('/') + 1) + ": " +
        std::to_string(length));
}

TEST_F(KrxShaderCompilerTest, QuotedIncludesResolveFromTheIncludingFilesFolder)
{
    // The chain is built from its tail, since each element stores the address of the next:
    // notifier, other, firstListener, listener. The notifier takes its function before the user
    // data, the listener the other way round.
    KrxIncludeSeen seen, ignored;
    KRXIncludeListenerElement listener{{KRXExtensionKind_IncludeListener, nullptr}, {&seen, krxListen}};
    // Only the last listener is called; an element of another kind is skipped.
    KRXIncludeListenerElement firstListener{{KRXExtensionKind_IncludeListener, &listener.header},
                                            {&ignored, krxListen}};
    KRXExtensionHeader other{5, &firstListener.header};
    KRXIncludeNotifierElement notifier{{KRXExtensionKind_IncludeNotifier, &other}, {krxNotify, &seen}};

    ASSERT_EQ(compileFile("include_chain.frag", 0x10, 0, &notifier.header), 0u) << log.joined();
    const std::string dir = krxShaderDir();
    // scale.glsl is included by shade.glsl and so is looked up in lib, not in the folder of the
    // main source.
    EXPECT_EQ(seen.notified, (std::vector<std::string>{dir + "/lib/shade.glsl", dir + "/lib/scale.glsl"}));
    // Listeners get the header as it is written in the include line, while the notifier gets the
    // resolved path. The numbers are the lengths of the two files, so editing these fixtures
    // changes them.
    EXPECT_EQ(seen.heard, (std::vector<std::string>{"lib/shade.glsl from include_chain.frag: 85",
                                                    "scale.glsl from shade.glsl: 51"}));
    EXPECT_TRUE(ignored.heard.empty());

    // A source name without a folder resolves from ".".
    const auto previous = std::filesystem::current_path();
    // "./lib/shade.glsl" is opened relative to the process's working directory, so that has to be
    // the shader folder during this compile. The check below doesn't end the test on failure, so
    // the old folder is always put back.
    std::filesystem::current_path(dir);
    // Assigned in place: the chain still holds the address of seen.
    seen = {};
    EXPECT_EQ(compileFile("include_chain.frag", 0x10, 0, &notifier.header, "include_chain.frag"), 0u) << log.joined();
    std::filesystem::current_path(previous);
    EXPECT_EQ(seen.notified, (std::vector<std::string>{"./lib/shade.glsl", "./lib/scale.glsl"}));

    // An empty include is empty text and nobody hears of it.
    seen = {};
    EXPECT_EQ(compileFile("empty_include.frag", 0x10, 0, &notifier.header), 0u) << log.joined();
    EXPECT_TRUE(seen.notified.empty());
    EXPECT_TRUE(seen.heard.empty());
}

// A resolver over one embedded text; it counts its releases.
struct KrxEmbeddedInclude {
    // Static because the resolver's functions are lambdas without captures and can't reach a
    // test's locals.
    static inline int releases = 0;
    static inline const char text[] = "vec3 scale(vec3 value) { return value * 4.0; }\n";
};

TEST_F(KrxShaderCompilerTest, RefusedIncludesFailTheCompile)
{
    // The first function returns a handle, or null for a header it doesn't know; the others work
    // on that handle, which here is the address of the text itself. The length leaves out the
    // terminator: sizeof minus 1.
    const KRXIncludeResolverElement resolver{
        {KRXExtensionKind_IncludeResolver, nullptr},
        {[](const char* header, const char*) -> void* {
             return std::strcmp(header, "lib/scale.glsl") == 0 ? const_cast<char*>(KrxEmbeddedInclude::text)
                                                                : nullptr;
         },
         [](void*) { return "embedded/scale.glsl"; }, [](void* handle) { return static_cast<const char*>(handle); },
         [](void*) { return static_cast<uint64_t>(sizeof KrxEmbeddedInclude::text - 1); },
         [](void*, void*) { ++KrxEmbeddedInclude::releases; }}};

    struct Case {
        const char* file;
        const KRXExtensionHeader* chain;
        bool named;
        uint32_t result;
    };
    // In the last row lib/shade.glsl does exist beside the named source, so its refusal shows that
    // a resolver replaces the folder lookup and doesn't fall back to it.
    const Case cases[] = {
        {"angle_include.frag", nullptr, true, 4},             // angle brackets: never resolved
        {"angle_include.frag", &resolver.header, true, 4},    // not even by a resolver
        {"include_chain.frag", nullptr, false, 4},            // no source name: includes refused
        {"include_chain.frag", &resolver.header, true, 4},    // the resolver does not know the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.chain ? " with resolver" : "") + (c.named ? "" : " unnamed"));
        source = krxReadShader(krxShaderDir() + "/" + c.file);
        const std::string path = krxShaderDir() + "/" + c.file;
        const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main",
                                            c.named ? path.c_str() : nullptr, 0x10, KRXShaderSource_GLSL, 0,
                                            &callback, c.chain};
        // Emptied in each round, so that the check for a text can't pass on an earlier row's
        // message.
        log.texts.clear();
        EXPECT_EQ(compile(request), c.result);
        EXPECT_FALSE(log.texts.empty());
    }

    // A quoted include the resolver knows compiles from its text, and the handle is released.
    KrxEmbeddedInclude::releases = 0;
    source = "#version 450\n#extension GL_GOOGLE_include_directive : require\n#include \"lib/scale.glsl\"\n"
             "layout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(scale(vec3(1.0)), 1.0); }\n";
    // No file is called virtual.frag; the main text and the include both come from memory.
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", "virtual.frag", 0x10,
                                        KRXShaderSource_GLSL, 0, &callback, &resolver.header};
    EXPECT_EQ(compile(request), 0u) << log.joined();
    // One include resolved, one handle released.
    EXPECT_EQ(KrxEmbeddedInclude::releases, 1);
}

TEST_F(KrxShaderCompilerTest, AllocatorWithoutMemoryFailsWithOneText)
{
    // Allocation always gives null and the other members are null too, so the failing path can't
    // call anything else through this allocator.
    const KRXAllocator empty{[](void*, uint64_t, uint32_t) -> void* { return nullptr; }, nullptr, nullptr, nullptr};
    source = krxReadShader(krxShaderDir() + "/gradient.frag");
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", "gradient.frag", 0x10,
                                        KRXShaderSource_GLSL, 0, &callback, nullptr};
    // The fixture's helper always passes the normal heap, so the compiler is called directly. No
    // memory is handed out and nothing needs freeing.
    EXPECT_EQ(compiler->compile(&request, 0, &empty, &blob), 4u);
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_EQ(log.texts, std::vector<std::string>{"Out of memory while storing the compiled shader"});
}

} // namespace
