// The shader cache module without a device: identities, staleness, its file and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/krx/KrxModules.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/StaticModules.h"

namespace {

namespace fs = std::filesystem;

// The real compiler behind a counter, registered in its place.
uint32_t (*krxRealCompile)(const KRXShaderCompileDesc2*, uint32_t, const KRXAllocator*, KRXShaderBlob*) = nullptr;
// Compiler calls since the last reset. The tests use it to tell an answer from the cache, which
// leaves it unchanged, from a fresh compile.
int krxCompileCount = 0;

// Counts before it forwards, so failed compiles count as well.
uint32_t krxCountingCompile(const KRXShaderCompileDesc2* request, uint32_t format, const KRXAllocator* allocator,
                            KRXShaderBlob* out)
{
    ++krxCompileCount;
    return krxRealCompile(request, format, allocator, out);
}

// Reads the whole file through stream buffer iterators, which keep blanks and line breaks. A file
// that cannot be opened gives an empty vector.
std::vector<char> krxReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces the file's content. The temporary stream is closed at the end of the statement, so the
// bytes can be read back straight after the call.
void krxWriteBytes(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the cache module with a counting compiler in front of the real one, a recording sink on the
// logger and a directory of its own for shader sources and cache files. A module entry called with
// 0 loads the module, with 1 it unloads it.
class KrxShaderCacheTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        logger->addSink(&sink.sink);
        krxShaderCompilerModuleEntry(manager, 0);
        IKRXShaderCompiler2* compiler = nullptr;
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
        // The real function has to be saved before the counting one is registered under the same
        // name; afterwards a request would return the counter, which would then call itself.
        krxRealCompile = compiler->compile;
        const IKRXShaderCompiler2 counting{krxCountingCompile};
        manager->registerInterface("IKRXShaderCompiler2", sizeof counting, &counting);
        krxCompileCount = 0;
        krxShaderCacheModuleEntry(manager, 0);
        krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
        // The process id keeps test programs that run at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("krx-shader-cache-" + std::to_string(::getpid()));
        fs::create_directories(dir / "lib");
    }
    void TearDown() override
    {
        // The cache gets its pre-unload event while all modules are still loaded. Then the modules
        // go in reverse order of loading, and the sink is removed before the logger is unloaded.
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        krxShaderCacheModuleEntry(manager, 1);
        krxShaderCompilerModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        fs::remove_all(dir);
        KrxServicesTest::TearDown();
    }

    // Empties the cache as the loader's pre-unload pass does, then loads the module again (a
    // pass runs each listener once).
    void emptyCache()
    {
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        krxShaderCacheModuleEntry(manager, 1);
        krxShaderCacheModuleEntry(manager, 0);
        // The module was loaded anew, so the interface is requested again. Blobs handed out before
        // this point must not be read any more.
        krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
    }
    void writeText(const fs::path& path, const std::string& text) { krxWriteBytes(path, {text.begin(), text.end()}); }

    // A fragment shader that includes lib/value.glsl, compiled from a file in `dir`.
    KRXShaderCompileDesc2 includingRequest()
    {
        writeText(dir / "main.frag", "#version 450\n#extension GL_GOOGLE_include_directive : require\n"
                                     "#include \"lib/value.glsl\"\nlayout(location = 0) out vec4 colour;\n"
                                     "void main() { colour = vec4(VALUE); }\n");
        // The request holds plain pointers into source and text, so both are fixture members that
        // live as long as the test. A second call replaces them and with them what an earlier
        // request points to. The included file is not written here: each test decides what it
        // contains, or leaves it missing.
        source = (dir / "main.frag").string();
        text = krxReadBytes(dir / "main.frag");
        return {text.data(), text.size(), nullptr, "main", source.c_str(), 0x10, KRXShaderSource_GLSL, 0, nullptr,
                nullptr};
    }
    // A SPIR-V request: wrapped without compiling, cheap enough for identity tables.
    KRXShaderCompileDesc2 spirvRequest() const
    {
        // The code pointer refers to the fixture's own array, so the request stays valid for the
        // whole test.
        return {spirv, sizeof spirv, nullptr, "main", "a.spv", 0x20, KRXShaderSource_SPIRV, 0, nullptr, nullptr};
    }
    // Collects the cache's own messages of one level in the order they were logged; those of other
    // categories are left out.
    std::vector<std::string> messagesAt(uint32_t level) const
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages)
            if (message.level == level && message.category == "ShaderCache")
                texts.push_back(message.text);
        return texts;
    }

    IKRXHasher* hasher = nullptr;
    IKRXShaderCache* cache = nullptr;
    KrxRecordingSink sink;
    fs::path dir;
    std::string source;
    std::vector<char> text;
    const char spirv[8] = {3, 2, 0x23, 7, 0, 3, 1, 0};
};

TEST_F(KrxShaderCacheTest, IdentityIgnoresCallbackAndChainOnly)
{
    const KRXShaderCompileDesc2 base = spirvRequest();
    KRXShaderBlob first{}, blob{};
    ASSERT_EQ(cache->getShader(&base, 0, &first), 0);
    // The first request has to compile, which shows that the counter is really in the path.
    ASSERT_EQ(krxCompileCount, 1);

    const KRXShaderLogCallback callback{[](void*, const KRXShaderCompileDesc2*, const char*) {}, nullptr};
    const KRXExtensionHeader other{5, nullptr};
    const std::string otherCode = "\x03\x02\x23\x07\x00\x03\x01\x01";
    // Each case changes one property of the base request. With shared set, the changed request
    // must find the base entry; otherwise it must get an entry of its own.
    struct Case {
        const char* what;
        std::function<void(KRXShaderCompileDesc2&)> change;
        uint32_t outputFormat;
        bool shared;
    };
    const Case cases[] = {
        {"log callback", [&](auto& r) { r.logCallback = &callback; }, 0, true},
        {"chain", [&](auto& r) { r.next = &other; }, 0, true},
        {"flags", [](auto& r) { r.flags = 0x20; }, 0, false},
        {"stage", [](auto& r) { r.stage = 0x10; }, 0, false},
        {"code", [&](auto& r) { r.code = otherCode.data(); }, 0, false},
        {"preamble", [](auto& r) { r.preamble = "#define A 1\n"; }, 0, false},
        {"entry point", [](auto& r) { r.entryPoint = "other"; }, 0, false},
        {"source name", [](auto& r) { r.sourceName = "b.spv"; }, 0, false},
        {"no source name", [](auto& r) { r.sourceName = nullptr; }, 0, false},
        {"output format", [](auto&) {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so the changes of one case do not reach the next.
        KRXShaderCompileDesc2 request = base;
        c.change(request);
        krxCompileCount = 0;
        const int32_t result = cache->getShader(&request, c.outputFormat, &blob);
        // A shared request compiles nothing and gets the very same blob pointer; any other
        // compiles exactly once.
        EXPECT_EQ(krxCompileCount, c.shared ? 0 : 1);
        // Output format 1 is refused with -3, but the compiler is still asked, so this case counts
        // one compile too.
        EXPECT_EQ(result, c.outputFormat ? -3 : 0);
        if (c.shared)
            EXPECT_EQ(blob.data, first.data);
        else
            EXPECT_NE(blob.data, first.data);
    }
    // A failure is remembered: the same request fails again without compiling.
    krxCompileCount = 0;
    // The last case of the table already made this very request and failed, so the answer here
    // comes from the remembered failure.
    EXPECT_EQ(cache->getShader(&base, 1, &blob), -3);
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_EQ(krxCompileCount, 0);
}

TEST_F(KrxShaderCacheTest, ChangedOrMissingIncludeCompilesAgain)
{
    // The include must exist before the first request, because the cache compares later requests
    // with the state it had at that compile.
    writeText(dir / "lib/value.glsl", "#define VALUE 0.5\n");
    const KRXShaderCompileDesc2 request = includingRequest();
    KRXShaderBlob first{}, blob{};
    ASSERT_EQ(cache->getShader(&request, 0, &first), 0);
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    EXPECT_EQ(blob.data, first.data); // unchanged include: the very same blob
    // The counter is not reset in this test, so each expected number is the total so far.
    EXPECT_EQ(krxCompileCount, 1);

    // The request itself stays the same, byte for byte; only the included file differs, and that
    // alone must cause a compile.
    writeText(dir / "lib/value.glsl", "#define VALUE 0.25\n");
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    EXPECT_EQ(krxCompileCount, 2);

    // A failure with includes is retried only when an include changes.
    writeText(dir / "lib/value.glsl", "#define VALUE 0.25 +\n");
    EXPECT_EQ(cache->getShader(&request, 0, &blob), -3);
    EXPECT_EQ(cache->getShader(&request, 0, &blob), -3);
    // Two failing requests add a single compile: the second is answered from the remembered
    // failure.
    EXPECT_EQ(krxCompileCount, 3);
    writeText(dir / "lib/value.glsl", "#define VALUE 1.0\n");
    EXPECT_EQ(cache->getShader(&request, 0, &blob), 0);
    EXPECT_EQ(krxCompileCount, 4);

    // An include that can no longer be opened makes the entry stale.
    fs::remove(dir / "lib/value.glsl");
    // The source cannot be compiled without its include, so the forced compile fails, and the
    // earlier good blob is not served in its place.
    EXPECT_EQ(cache->getShader(&request, 0, &blob), -3);
    EXPECT_EQ(krxCompileCount, 5);
    // The failure for the missing file is remembered until the file appears.
    EXPECT_EQ(cache->getShader(&request, 0, &blob), -3);
    EXPECT_EQ(krxCompileCount, 5);
    writeText(dir / "lib/value.glsl", "#define VALUE 0.5\n");
    EXPECT_EQ(cache->getShader(&request, 0, &blob), 0);
    // The include again holds the text of the very first compile, yet a sixth compile is expected:
    // the entry follows the latest state and does not bring back an older result.
    EXPECT_EQ(krxCompileCount, 6);
}

TEST_F(KrxShaderCacheTest, FileRoundTripKeepsBlobsAndIncludes)
{
    const std::string file = (dir / "shader_cache").string();
    ASSERT_EQ(cache->save(file.c_str()), 0);
    // The header takes 64 bytes and each count 8, so an empty cache makes 64 + 5 * 8 = 104 bytes.
    EXPECT_EQ(fs::file_size(file), 104u); // header and five zero counts
    EXPECT_EQ(cache->load(file.c_str()), 0);

    writeText(dir / "lib/value.glsl", "#define VALUE 0.5\n");
    const KRXShaderCompileDesc2 request = includingRequest();
    const KRXShaderCompileDesc2 wrapped = spirvRequest();
    KRXShaderBlob compiled{}, spirvBlob{}, blob{};
    ASSERT_EQ(cache->getShader(&request, 0, &compiled), 0);
    ASSERT_EQ(cache->getShader(&wrapped, 0, &spirvBlob), 0);
    // Copied now, because the blob's memory belongs to the cache and is gone once the cache is
    // emptied.
    const std::string compiledBytes(static_cast<const char*>(compiled.data), compiled.size);
    KRXShaderCompileDesc2 failing = wrapped;
    // A source kind that the compiler refuses, so that the file also holds a failure.
    failing.sourceKind = 2;
    ASSERT_EQ(cache->getShader(&failing, 0, &blob), -3);
    ASSERT_EQ(cache->save(file.c_str()), 0);

    // A fresh cache answers from the file without compiling, the failure included.
    emptyCache();
    // Drops earlier messages, so that the check below sees only what the load writes.
    sink.messages.clear();
    ASSERT_EQ(cache->load(file.c_str()), 0);
    EXPECT_EQ(messagesAt(3), std::vector<std::string>{"Shader cache successfully loaded from " + file});
    // Both requests below must be answered from the loaded entries, so the counter has to stay at
    // zero.
    krxCompileCount = 0;
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    // The bytes are compared and not the pointers, since a loaded blob lies in new memory.
    EXPECT_EQ(std::string(static_cast<const char*>(blob.data), blob.size), compiledBytes);
    EXPECT_EQ(cache->getShader(&failing, 0, &blob), -3);
    EXPECT_EQ(krxCompileCount, 0);

    // Loading again keeps what is in the cache; the recorded include still decides staleness.
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    const void* kept = blob.data;
    ASSERT_EQ(cache->load(file.c_str()), 0);
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    // The same pointer shows that loading did not replace an entry already present, so blobs
    // handed out earlier stay valid.
    EXPECT_EQ(blob.data, kept);
    writeText(dir / "lib/value.glsl", "#define VALUE 0.75\n");
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    // One compile since the reset: the include recorded in the file was found changed, so a loaded
    // entry goes stale like a compiled one.
    EXPECT_EQ(krxCompileCount, 1);
}

// Saves a good file with two entries, damages one place of it per case and expects each load to be
// refused with a single message. The offsets below follow the file's layout: a 64-byte header,
// five 8-byte counts, the records and then the string offsets.
TEST_F(KrxShaderCacheTest, DamagedFilesAreRefusedWhole)
{
    const KRXShaderCompileDesc2 wrapped = spirvRequest();
    KRXShaderBlob blob{};
    ASSERT_EQ(cache->getShader(&wrapped, 0, &blob), 0);
    writeText(dir / "lib/value.glsl", "#define VALUE 0.5\n");
    const KRXShaderCompileDesc2 request = includingRequest();
    ASSERT_EQ(cache->getShader(&request, 0, &blob), 0);
    const fs::path good = dir / "good_cache";
    ASSERT_EQ(cache->save(good.string().c_str()), 0);
    const std::vector<char> bytes = krxReadBytes(good);
    // The damage goes as far as byte 183, the end of the second string offset, so the good file
    // has to be longer than that.
    ASSERT_GT(bytes.size(), 200u);

    // Rewrites the content hash after a change, as a crafted file would.
    const auto rehash = [&](std::vector<char> damaged) {
        // The hash covers everything after the 64-byte header and is stored at bytes 8 to 15. With
        // a matching hash the load gets past that check, so the case tests the bounds checks
        // behind it.
        const uint64_t hash = hasher->hash64(damaged.data() + 64, damaged.size() - 64);
        std::memcpy(damaged.data() + 8, &hash, 8);
        return damaged;
    };
    // Overwrites the low width bytes of value at offset, which relies on little-endian order, and
    // then renews the hash.
    const auto withWord = [&](size_t offset, uint64_t value, size_t width) {
        std::vector<char> damaged = bytes;
        std::memcpy(damaged.data() + offset, &value, width);
        return rehash(damaged);
    };
    std::vector<char> flipped = bytes;
    // This one is not rehashed, so the hash check itself has to catch it.
    flipped[100] ^= 0x40;
    // The hash fits the shortened content, so the missing byte can be noticed only from the sizes
    // inside the file.
    std::vector<char> truncated = rehash({bytes.begin(), bytes.end() - 1});
    // Two records of 32 bytes start at 104, so the string offsets start at 104 + 64 = 168, with 8
    // bytes for each entry.
    const uint64_t entries = 2, records = 104, offsetsAt = records + 32 * entries;
    struct Case {
        const char* what;
        std::vector<char> file;
        uint32_t level;
        std::string message;
    };
    const std::string path = (dir / "cache").string();
    // The first case is one byte shorter than the header. The large numbers aim at overflow in
    // size checks: 2^60 records of 32 bytes are 2^65 bytes, which wraps to 0 in 64 bits, and a
    // blob offset of 0xFFFFFFF0 wraps in 32 bits once 16 or more is added. Level 1 is expected
    // where the file is not recognised as a cache, level 2 where it is outdated or corrupted.
    const Case cases[] = {
        {"63 bytes", {bytes.begin(), bytes.begin() + 63}, 1, "Unable to parse shader cache header at " + path},
        {"magic", withWord(0, 0xF409EC9E, 4), 1, "File at " + path + " is not a valid shader cache"},
        {"version 4", withWord(4, 4, 4), 2, "Shader cache at " + path + " is outdated"},
        {"flipped byte", flipped, 2, "Shader cache corrupted"},
        {"one byte short", truncated, 2, "Shader cache corrupted"},
        {"entry count", withWord(64, uint64_t(1) << 60, 8), 2, "Shader cache corrupted"},
        {"string area size", withWord(88, 1u << 20, 8), 2, "Shader cache corrupted"},
        {"include count", withWord(records + 8, 1000, 4), 2, "Shader cache corrupted"},
        {"include count of the second", withWord(records + 32 + 8, 1000, 4), 2, "Shader cache corrupted"},
        {"blob offset", withWord(records + 20, 0xFFFFFFF0u, 4), 2, "Shader cache corrupted"},
        {"blob size", withWord(records + 24, 1u << 20, 8), 2, "Shader cache corrupted"},
        {"string offset", withWord(offsetsAt, 1u << 20, 8), 2, "Shader cache corrupted"},
        {"string offset of the includer", withWord(offsetsAt + 8, 1u << 20, 8), 2, "Shader cache corrupted"},
    };
    // The two shaders compiled for the good file are still cached and would hide whether a load
    // added anything.
    emptyCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        krxWriteBytes(path, c.file);
        sink.messages.clear();
        EXPECT_EQ(cache->load(path.c_str()), -3);
        EXPECT_EQ(messagesAt(c.level), std::vector<std::string>{c.message});
        // The refusal must be the only message in any category.
        EXPECT_EQ(sink.messages.size(), 1u);
        // Nothing of a refused file entered the cache: the wrapped shader is made anew.
        krxCompileCount = 0;
        ASSERT_EQ(cache->getShader(&wrapped, 0, &blob), 0);
        EXPECT_EQ(krxCompileCount, 1);
        // The check above put the wrapped shader into the cache; without emptying it, the next
        // case would count no compile.
        emptyCache();
    }

    sink.messages.clear();
    EXPECT_EQ(cache->load((dir / "missing").string().c_str()), -3);
    // A missing file also answers -3 but is logged at level 3, the level that a successful load
    // uses.
    EXPECT_EQ(messagesAt(3), std::vector<std::string>{"Unable to open shader cache file at " + (dir / "missing").string()});
}

TEST_F(KrxShaderCacheTest, ARequestWithoutACompilerSaysWhy)
{
    // The interface is present but its compile pointer is null. It is registered after the cache
    // module was loaded and still takes effect for the request below.
    const IKRXShaderCompiler2 none{};
    manager->registerInterface("IKRXShaderCompiler2", sizeof none, &none);
    // The included file is never written here, which does not matter because no compile gets as
    // far as reading it.
    const KRXShaderCompileDesc2 request = includingRequest();
    KRXShaderBlob blob{};
    EXPECT_EQ(cache->getShader(&request, 0, &blob), -3);
    // The blob is empty after the failure, so a caller finds no bytes to use.
    EXPECT_EQ(blob.size, 0u);
    EXPECT_EQ(messagesAt(KRX_LOG_ERROR),
              std::vector<std::string>{"No shader compiler is loaded: " + source + " cannot be compiled"});
}

} // namespace
