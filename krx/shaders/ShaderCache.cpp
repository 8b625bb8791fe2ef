// The shader cache module: one process-wide map from request identity to compiled blob and the
// includes it was compiled from, and its file (header, five counts, six flat tables).
#include "krx/shaders/ShaderCache.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "krx/services/FileSystemUtils.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/StaticModules.h"

namespace {

// Answers shader compile requests from a process-wide map and compiles only on a miss or when a
// recorded include has changed. A request is reduced to a 64-bit identity; the includes stay
// outside it and are checked by resolving and hashing them again on a hit. During a compile a
// listener records the includes into the entry that will hold the blob. Saving flattens the map
// into one buffer with a content hash in its header, and loading checks the whole file before it
// touches the map. The interface pointers below are filled in phase 0, before the function table
// is registered, and the other functions rely on them.
IKRXLogger* cacheLogger = nullptr;
IKRXMemory* cacheMemory = nullptr;
IKRXHasher* cacheHasher = nullptr;
IKRXShaderCompiler2* cacheCompiler = nullptr;
IKRXFileSystemUtils* cacheFiles = nullptr;

// One cached result. The three vectors run in parallel: index i holds the name, the includer and
// the text hash of one include, so they must grow and shrink together. An entry without a blob
// stands for a compile that gave nothing, and its includes then say when another try is
// worthwhile.
struct ShaderCacheEntry {
    std::vector<std::string> headers;
    std::vector<std::string> includers;
    std::vector<uint64_t> hashes;
    KRXShaderBlob blob{};

    // True for a new entry and after forget(). A failed compile that recorded includes is not
    // empty, so a load leaves it as it is.
    bool empty() const { return headers.empty() && includers.empty() && hashes.empty() && !blob.data; }
    // Gives the blob back to the heap it came from, so cacheMemory must still be set. Resetting
    // the blob afterwards keeps a second call from releasing it again. Pointers handed out for
    // this entry are dead from here on.
    void forget()
    {
        headers.clear();
        includers.clear();
        hashes.clear();
        if (blob.data)
            cacheMemory->heap->release(cacheMemory->heap->userData, blob.data);
        blob = {};
    }
};

// A std::map keeps its elements in place when others are inserted, so the entry pointer given to
// the include listener stays good during a compile. Its sorted order also makes save() write the
// records by ascending identity.
std::map<uint64_t, ShaderCacheEntry> shaderCacheEntries;

// The 64 bytes an identity is hashed from.
struct ShaderCacheKey {
    // The members add up to 16 + 32 + 16 = 64 bytes with no padding, so no indeterminate bytes
    // reach the hash. A change of order or size changes the identities, and entries in existing
    // files would no longer be found.
    uint32_t outputFormat, stage, sourceKind, flags;
    uint64_t code, preamble, entryPoint, sourceName;
    uint64_t zero[2];
};
static_assert(sizeof(ShaderCacheKey) == 64);

uint64_t hashText(const char* text)
{
    return text ? cacheHasher->hashString64(text) : 0;
}

// Hashes the texts first and then the key made of those hashes, so two requests match by content
// and not by pointer. The source name takes part because quoted includes are looked up beside it:
// the same code under another folder can compile differently. The extension chain and the log
// callback are left out.
uint64_t shaderIdentity(const KRXShaderCompileDesc2* request, uint32_t outputFormat)
{
    const ShaderCacheKey key{outputFormat,
                             request->stage,
                             request->sourceKind,
                             request->flags,
                             cacheHasher->hash64(request->code, request->size),
                             hashText(request->preamble),
                             hashText(request->entryPoint),
                             hashText(request->sourceName),
                             {0, 0}};
    return cacheHasher->hash64(&key, sizeof key);
}

// The cache's own resolver: the included file beside its includer, as the compiler reads it.
struct ShaderCacheFile {
    std::string path;
    std::string text;
};

// Builds the path the way the compiler's own file lookup does, or the hashes would be taken from
// other files. With includer "a/b.glsl" the header "c.h" becomes "a/c.h"; with "b.glsl" or no
// includer it becomes "./c.h". The returned object belongs to the caller until the resolver's
// release; null means the file could not be opened.
void* resolveCacheFile(const char* headerName, const char* includerName)
{
    const std::string includer = includerName ? includerName : "";
    const size_t slash = includer.find_last_of("/\\");
    auto* file = new ShaderCacheFile{
        (slash == std::string::npos ? std::string(".") : includer.substr(0, slash)) + "/" + headerName, {}};
    std::FILE* stream = std::fopen(file->path.c_str(), "rb");
    if (!stream) {
        delete file;
        return nullptr;
    }
    std::fseek(stream, 0, SEEK_END);
    const long length = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    // A failed ftell gives a negative length, which is treated as an empty file. The second resize
    // cuts the text to the bytes that were really read.
    file->text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    file->text.resize(std::fread(file->text.data(), 1, file->text.size(), stream));
    std::fclose(stream);
    return file;
}

const KRXIncludeResolver cacheFileResolver = {
    resolveCacheFile,
    [](void* handle) { return static_cast<ShaderCacheFile*>(handle)->path.c_str(); },
    [](void* handle) { return static_cast<const char*>(static_cast<ShaderCacheFile*>(handle)->text.data()); },
    [](void* handle) { return static_cast<uint64_t>(static_cast<ShaderCacheFile*>(handle)->text.size()); },
    [](void* handle, void*) { delete static_cast<ShaderCacheFile*>(handle); },
};

// The hash recorded for an include that could not be opened when the shader was compiled.
constexpr uint64_t absentIncludeHash = 0;

// True when every recorded include still has the text it was compiled from; an include that
// can no longer be resolved makes the entry stale, and so does one that was absent and now
// resolves (a failure for a missing file is compiled again once the file appears).
bool includesUnchanged(const ShaderCacheEntry& entry, const KRXExtensionHeader* chain)
{
    // The last resolver in the chain wins, as in the compiler's includer, so both read the
    // includes from the same source. The file resolver serves requests that bring none.
    const KRXIncludeResolver* resolver = &cacheFileResolver;
    for (const KRXExtensionHeader* element = chain; element; element = element->next)
        if (element->kind == KRXExtensionKind_IncludeResolver)
            resolver = &reinterpret_cast<const KRXIncludeResolverElement*>(element)->payload;
    for (size_t i = 0; i < entry.headers.size(); ++i) {
        void* handle = resolver->resolve(entry.headers[i].c_str(), entry.includers[i].c_str());
        if (!handle) {
            // Still absent counts as unchanged, so a failure caused by a missing header is not
            // compiled again on every request.
            if (entry.hashes[i] != absentIncludeHash)
                return false;
            continue;
        }
        const uint64_t hash = cacheHasher->hash64(resolver->data(handle), resolver->size(handle));
        // The handle is released before the comparison, so the early return below does not leak
        // it. There is no include result to pass here, hence the null.
        resolver->release(handle, nullptr);
        if (hash != entry.hashes[i])
            return false;
    }
    return true;
}

// Called by the compiler during a compile, with the entry as userData. The strings are copied and
// the text is hashed at once, since nothing here keeps the text. A null text marks an include that
// could not be opened.
void recordInclude(void* userData, const char* headerName, const char* includerName, const char* text,
                   uint64_t length)
{
    auto* entry = static_cast<ShaderCacheEntry*>(userData);
    entry->headers.emplace_back(headerName);
    entry->includers.emplace_back(includerName ? includerName : "");
    entry->hashes.push_back(text ? cacheHasher->hash64(text, length) : absentIncludeHash);
}

// Copies only the size and the pointer; the bytes stay with the entry. An entry without a blob
// gives -3, which is how a remembered failure is answered without a compile.
int32_t handOut(const ShaderCacheEntry& entry, KRXShaderBlob* out)
{
    *out = entry.blob;
    return entry.blob.size ? 0 : -3;
}

// Looks the request up, checks its includes and compiles if needed. The output is cleared first,
// so every failure leaves an empty blob. The entry is in the map before the compile starts,
// because the listener writes into it, and it stays there when the compile fails.
int32_t getShader(const KRXShaderCompileDesc2* request, uint32_t outputFormat, KRXShaderBlob* out)
{
    *out = {};
    const uint64_t identity = shaderIdentity(request, outputFormat);
    auto found = shaderCacheEntries.find(identity);
    if (found != shaderCacheEntries.end()) {
        // An entry without recorded includes depends on the request alone, so the identity is
        // proof enough and no file is opened.
        if (found->second.headers.empty() || includesUnchanged(found->second, request->next))
            return handOut(found->second, out);
        // The old includes must go before the compile, since the listener appends; otherwise stale
        // hashes would remain and the entry would never match again.
        found->second.forget();
    } else {
        found = shaderCacheEntries.emplace(identity, ShaderCacheEntry{}).first;
    }
    ShaderCacheEntry& entry = found->second;
    // The listener element goes in front of the caller's chain, so a resolver or notifier further
    // down is still found. It lives on the stack, and the const request is copied to carry it, so
    // both serve this one compile only.
    const KRXIncludeListenerElement listener{{KRXExtensionKind_IncludeListener, request->next},
                                             {&entry, recordInclude}};
    KRXShaderCompileDesc2 copy = *request;
    copy.next = &listener.header;
    KRXShaderBlob blob{};
    if (!cacheCompiler->compile) {
        // Without the compiler module nothing else would say why every request fails.
        cacheLogger->log(KRX_LOG_ERROR, "ShaderCache", "No shader compiler is loaded: %s cannot be compiled",
                         request->sourceName ? request->sourceName : "(unnamed)");
        return -3;
    }
    // The blob is allocated from the memory service's heap, the same one forget() releases it to.
    if (cacheCompiler->compile(&copy, outputFormat, cacheMemory->heap, &blob) != 0)
        return -3;
    entry.blob = blob;
    return handOut(entry, out);
}

// The file's layout after the 64-byte header.
struct ShaderCacheCounts {
    // The element counts of the tables for records, offsets and hashes, then the byte sizes of the
    // string and blob areas. The tables follow in this order without gaps.
    uint64_t entries, offsets, hashes, stringBytes, blobBytes;
};
struct ShaderCacheRecord {
    // firstString indexes the offsets table, which holds two offsets per include (header, then
    // includer); firstHash indexes the hashes table, with one per include. An entry that follows
    // three includes thus starts at firstString 6 and firstHash 3.
    uint64_t identity;
    uint32_t includeCount, firstString, firstHash, blobOffset;
    uint64_t blobSize;
};
static_assert(sizeof(ShaderCacheCounts) == 40 && sizeof(ShaderCacheRecord) == 32);
constexpr uint64_t cacheHeaderSize = 64;
constexpr uint64_t cacheTablesStart = cacheHeaderSize + sizeof(ShaderCacheCounts);

// Views of the six tables of a file whose counts, indices and offsets all lie inside it.
struct ShaderCacheTables {
    const ShaderCacheRecord* records;
    const uint64_t* offsets;
    const uint64_t* hashes;
    const char* strings;
    const char* blobs;
    ShaderCacheCounts counts;
};

// The offset must lie inside the string area and a terminator must follow before its end, so that
// reading the text as a C string stops inside the file.
bool validString(const ShaderCacheTables& tables, uint64_t offset)
{
    return offset < tables.counts.stringBytes &&
           std::memchr(tables.strings + offset, 0, tables.counts.stringBytes - offset) != nullptr;
}

// Checks everything a load reads against the file's size; false refuses the file whole.
bool readCacheTables(const char* bytes, uint64_t size, ShaderCacheTables* tables)
{
    if (size < cacheTablesStart)
        return false;
    ShaderCacheCounts counts;
    std::memcpy(&counts, bytes + cacheHeaderSize, sizeof counts);
    const uint64_t room = size - cacheTablesStart;
    // Each count is held against the room by division before anything is multiplied, so a huge
    // count cannot wrap the sum below to a matching value.
    if (counts.entries > room / 32 || counts.offsets > room / 8 || counts.hashes > room / 8 ||
        counts.stringBytes > room || counts.blobBytes > room)
        return false;
    // The tables must fill the file exactly. One entry with one include, 20 string bytes and 100
    // blob bytes needs 32 + 16 + 8 + 20 + 100 = 176 bytes after the counts, so the file has 64 +
    // 40 + 176 = 280.
    if (32 * counts.entries + 8 * counts.offsets + 8 * counts.hashes + counts.stringBytes + counts.blobBytes != room)
        return false;
    const char* at = bytes + cacheTablesStart;
    tables->records = reinterpret_cast<const ShaderCacheRecord*>(at);
    tables->offsets = reinterpret_cast<const uint64_t*>(at + 32 * counts.entries);
    tables->hashes = tables->offsets + counts.offsets;
    tables->strings = reinterpret_cast<const char*>(tables->hashes + counts.hashes);
    tables->blobs = tables->strings + counts.stringBytes;
    tables->counts = counts;
    for (uint64_t i = 0; i < counts.entries; ++i) {
        ShaderCacheRecord record;
        // Records and offsets are copied out with memcpy, so reading them does not depend on how
        // the file buffer is aligned.
        std::memcpy(&record, &tables->records[i], sizeof record);
        const uint64_t includes = record.includeCount;
        // The include count was widened to 64 bits, so doubling and adding cannot wrap. The blob
        // size is compared with what is left after its offset, which avoids a sum that could.
        if (record.firstString + 2 * includes > counts.offsets || record.firstHash + includes > counts.hashes ||
            record.blobOffset > counts.blobBytes || record.blobSize > counts.blobBytes - record.blobOffset)
            return false;
        for (uint64_t j = 0; j < 2 * includes; ++j) {
            uint64_t offset;
            std::memcpy(&offset, &tables->offsets[record.firstString + j], sizeof offset);
            if (!validString(*tables, offset))
                return false;
        }
        // Readers take the code size from the blob's header: it must lie inside the blob.
        if (record.blobSize) {
            KRXShaderBlobHeader header;
            // The extra byte is the terminator of the entry point name that follows the code; even
            // an empty name takes one.
            if (record.blobSize < sizeof header + 1)
                return false;
            std::memcpy(&header, tables->blobs + record.blobOffset, sizeof header);
            if (header.codeSize > record.blobSize - sizeof header - 1)
                return false;
        }
    }
    return true;
}

// Expects a record that readCacheTables accepted and an empty entry. The blob is copied to the
// heap, since load() releases the file buffer afterwards and forget() releases each blob by
// itself.
void fillEntry(ShaderCacheEntry& entry, const ShaderCacheTables& tables, const ShaderCacheRecord& record)
{
    for (uint32_t j = 0; j < record.includeCount; ++j) {
        uint64_t header, includer, hash;
        std::memcpy(&header, &tables.offsets[record.firstString + 2 * j], 8);
        std::memcpy(&includer, &tables.offsets[record.firstString + 2 * j + 1], 8);
        std::memcpy(&hash, &tables.hashes[record.firstHash + j], 8);
        entry.headers.emplace_back(tables.strings + header);
        entry.includers.emplace_back(tables.strings + includer);
        entry.hashes.push_back(hash);
    }
    if (record.blobSize) {
        void* blob = cacheMemory->heap->allocate(cacheMemory->heap->userData, record.blobSize, 16);
        if (!blob)
            return;
        std::memcpy(blob, tables.blobs + record.blobOffset, record.blobSize);
        entry.blob = {record.blobSize, blob};
    }
}

// Checks from cheap to costly: size, magic, version, then the hash over everything after the
// header, then the tables. The map is changed only after all of them pass, so a refused file
// leaves the cache as it was.
int32_t loadFromBytes(const char* path, const char* bytes, uint64_t size)
{
    if (size < cacheHeaderSize) {
        cacheLogger->log(KRX_LOG_ERROR, "ShaderCache", "Unable to parse shader cache header at %s", path);
        return -3;
    }
    uint32_t magic, version;
    uint64_t contentHash;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&version, bytes + 4, 4);
    std::memcpy(&contentHash, bytes + 8, 8);
    if (magic != KRX_SHADER_CACHE_MAGIC) {
        cacheLogger->log(KRX_LOG_ERROR, "ShaderCache", "File at %s is not a valid shader cache", path);
        return -3;
    }
    if (version != KRX_SHADER_CACHE_VERSION) {
        cacheLogger->log(KRX_LOG_WARNING, "ShaderCache", "Shader cache at %s is outdated", path);
        return -3;
    }
    ShaderCacheTables tables;
    if (cacheHasher->hash64(bytes + cacheHeaderSize, size - cacheHeaderSize) != contentHash ||
        !readCacheTables(bytes, size, &tables)) {
        cacheLogger->log(KRX_LOG_WARNING, "ShaderCache", "Shader cache corrupted");
        return -3;
    }
    for (uint64_t i = 0; i < tables.counts.entries; ++i) {
        ShaderCacheRecord record;
        std::memcpy(&record, &tables.records[i], sizeof record);
        // Creates the entry if the identity is new. What the running process already holds wins
        // over the file, and so does the first filled record if an identity occurs twice.
        ShaderCacheEntry& entry = shaderCacheEntries[record.identity];
        if (entry.empty())
            fillEntry(entry, tables, record);
    }
    cacheLogger->log(KRX_LOG_INFO, "ShaderCache", "Shader cache successfully loaded from %s", path);
    return 0;
}

int32_t load(const char* path)
{
    KRXFileData file{};
    const int32_t read = cacheFiles->readFile(path, cacheMemory->heap, &file);
    if (read != 0) {
        cacheLogger->log(KRX_LOG_INFO, "ShaderCache", "Unable to open shader cache file at %s", path);
        return read;
    }
    const int32_t result = loadFromBytes(path, static_cast<const char*>(file.data), file.size);
    if (file.data)
        cacheMemory->heap->release(cacheMemory->heap->userData, file.data);
    return result;
}

template <class T>
void appendBytes(std::vector<char>& area, const T* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    area.insert(area.end(), bytes, bytes + size);
}

// Builds the tables side by side in one pass over the map, then joins them in the order
// readCacheTables expects. An empty cache still gives a valid file of 64 + 40 = 104 bytes.
int32_t save(const char* path)
{
    std::vector<ShaderCacheRecord> records;
    std::vector<uint64_t> offsets, hashes;
    std::vector<char> strings, blobs;
    for (const auto& [identity, entry] : shaderCacheEntries) {
        // The current sizes of the areas are where this entry's data will begin, so the record
        // must be made before anything is appended for it.
        records.push_back({identity, static_cast<uint32_t>(entry.headers.size()), static_cast<uint32_t>(offsets.size()),
                           static_cast<uint32_t>(hashes.size()), static_cast<uint32_t>(blobs.size()),
                           entry.blob.size});
        for (size_t j = 0; j < entry.headers.size(); ++j) {
            for (const std::string* text : {&entry.headers[j], &entry.includers[j]}) {
                offsets.push_back(strings.size());
                // The terminator is written too; validString refuses a string without one.
                appendBytes(strings, text->c_str(), text->size() + 1);
            }
            hashes.push_back(entry.hashes[j]);
        }
        appendBytes(blobs, static_cast<const char*>(entry.blob.data), entry.blob.size);
    }
    std::vector<char> buffer(cacheHeaderSize, 0);
    const ShaderCacheCounts counts{records.size(), offsets.size(), hashes.size(), strings.size(), blobs.size()};
    appendBytes(buffer, &counts, sizeof counts);
    appendBytes(buffer, records.data(), records.size() * sizeof(ShaderCacheRecord));
    appendBytes(buffer, offsets.data(), offsets.size() * 8);
    appendBytes(buffer, hashes.data(), hashes.size() * 8);
    appendBytes(buffer, strings.data(), strings.size());
    appendBytes(buffer, blobs.data(), blobs.size());
    // The hash is taken over the finished content and put into the header last. The header is
    // outside the hashed range, so filling it in does not disturb the result.
    const uint64_t contentHash = cacheHasher->hash64(buffer.data() + cacheHeaderSize, buffer.size() - cacheHeaderSize);
    std::memcpy(buffer.data(), &KRX_SHADER_CACHE_MAGIC, 4);
    std::memcpy(buffer.data() + 4, &KRX_SHADER_CACHE_VERSION, 4);
    std::memcpy(buffer.data() + 8, &contentHash, 8);
    const KRXFileData contents{buffer.size(), buffer.data()};
    const int32_t written = cacheFiles->writeFile(path, &contents);
    if (written != 0)
        cacheLogger->log(KRX_LOG_ERROR, "ShaderCache", "Unable to open shader cache at %s", path);
    return written;
}

void emptyShaderCache(void*, const IKRXComponentManager*)
{
    // The entries have no destructor that frees the blob, so each must be forgotten before the map
    // is cleared.
    for (auto& [identity, entry] : shaderCacheEntries)
        entry.forget();
    shaderCacheEntries.clear();
}

// save and load have the same signature, so swapping them here would still compile; the order must
// follow the struct.
const IKRXShaderCache shaderCacheTable = {save, load, getShader};
const KRXLoaderEventListener shaderCachePreUnload = {nullptr, emptyShaderCache};

} // namespace

void krxShaderCacheModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    // Phase 0 fetches the services before it registers the table, so a caller that finds the
    // interface finds it ready. Phase 1 withdraws the table and the listener before it drops the
    // pointers they use.
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &cacheLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &cacheMemory);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &cacheHasher);
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &cacheCompiler);
        krxRequest(manager, "IKRXFileSystemUtils", sizeof(IKRXFileSystemUtils), &cacheFiles);
        KRXAddLoaderEventListener(manager, 1, &shaderCachePreUnload);
        manager->registerInterface("IKRXShaderCache", sizeof(IKRXShaderCache), &shaderCacheTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXShaderCache", sizeof(IKRXShaderCache));
        manager->removeListener("VumoLoaderEvent_PreUnload", sizeof shaderCachePreUnload, &shaderCachePreUnload);
        cacheLogger = nullptr;
        cacheMemory = nullptr;
        cacheHasher = nullptr;
    }
}
