#include "rendering/graph/Linking.h"

#include "core/log/Log.h"

#include <QString>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace Dyx::DataRendering {

namespace {

const Zelk::Core::Log::ChannelLogger linkerLog("Linker");

constexpr std::uint32_t LinkerApiVersion = 0x00010003;
constexpr std::uint32_t OutputMapTag = 0x434D4150; // "PAMC"
constexpr std::uint32_t OutputMapVersion = 0x00010000;
constexpr std::uint32_t NoOutput = 0xFFFFFFFF;
// The linked binary counts its outputs in 16 bits: a larger index is a damaged map, not a
// reason to grow the table to billions of entries.
constexpr std::uint32_t LargestOutputIndex = 0xFFFF;

std::uint32_t mapWord(const std::uint8_t* map, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, map + offset, sizeof word);
    return word;
}

LinkedBuffer copyAligned(const void* bytes, std::size_t size)
{
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t blockSize = (size + 15) & ~std::size_t(15);
    auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(16, blockSize));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, bytes, size);
    std::memset(block + size, 0, blockSize - size);
    LinkedBuffer buffer;
    buffer.data = std::shared_ptr<std::uint8_t>(block, [](std::uint8_t* p) { std::free(p); });
    buffer.size = size;
    return buffer;
}

LinkResult failedLink(LinkResult& result)
{
    linkerLog.warning(QStringLiteral("Linking failed !"));
    result.handle.reset();
    return {};
}

} // namespace

LinkerHandle initLinkerHandle(QuelmEngineIDEnum engineId, const LinkRequest& request)
{
    namespace Api = Linker::Api;
    Api::LinkerContext* context = nullptr;
    if (const int code = Api::createContext(&context, LinkerApiVersion, engineId); code != Api::Success) {
        linkerLog.warning(
            QStringLiteral("Linker: no context for the engine platform %1 (code %2)").arg(engineId).arg(code));
        return {};
    }
    // A context takes these option indexes and this callback slot; the codes refuse only others.
    (void)Api::setOption(context, 1, 0);
    if (request.programs)
        (void)Api::setOption(context, 4, 0x1000);
    (void)Api::setCallback(context, Api::MessageSlot, reinterpret_cast<Api::AnyCallback>(&onLinkerMessage));
    Api::ApiHandle* handle = nullptr;
    // Refused only without a context.
    (void)Api::createHandle(&handle, context);
    return LinkerHandle(handle, [context](Api::ApiHandle* owned) {
        Api::releaseHandle(owned);
        Api::releaseContext(context);
    });
}

LinkResult linkAssembly(const std::string& assembly, QuelmEngineIDEnum engineId)
{
    const char* programs = std::getenv(LinkProgramsVariable);
    LinkRequest request;
    request.programs = programs && std::strcmp(programs, "1") == 0;
    return linkAssembly(assembly, engineId, request);
}

LinkResult linkAssembly(const std::string& assembly, QuelmEngineIDEnum engineId, const LinkRequest& request)
{
    namespace Api = Linker::Api;
    LinkResult result;
    result.handle = initLinkerHandle(engineId, request);
    if (!result.handle)
        return failedLink(result);
    const Api::Input input{Api::InputMemory, assembly.data(), assembly.size(), 1};
    const void* linked = nullptr;
    std::size_t size = 0;
    try {
        // A refused assembly leaves nothing to link: the link then reports the refusal's
        // messages ("Corrupt assembly file: ...") and fails.
        (void)Api::addInput(result.handle.get(), &input);
        if (Api::link(result.handle.get(), &linked, &size) != Api::Success || !linked || size == 0)
            return failedLink(result);
        // The linker's own block when it can be had: a copy would hold every embedded
        // bitmap twice until the handle goes.
        void* taken = nullptr;
        std::size_t takenSize = 0;
        if (Api::takeLinked(result.handle.get(), &taken, &takenSize) == Api::Success) {
            result.buffer.data = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(taken),
                                                               [](std::uint8_t* p) { Api::releaseLinked(p); });
            result.buffer.size = takenSize;
        } else {
            result.buffer = copyAligned(linked, size);
        }
    } catch (const std::exception& error) {
        // The linker's containers end a link with their exception; it stays a failed link.
        linkerLog.warning(QStringLiteral("Linker: %1").arg(QString::fromLocal8Bit(error.what())));
        return failedLink(result);
    }
    return result;
}

std::vector<std::uint32_t> outputIndexTable(const void* map, std::size_t size)
{
    constexpr std::size_t EntriesOffset = 44;
    const auto* bytes = static_cast<const std::uint8_t*>(map);
    if (!bytes || size < EntriesOffset)
        return {};
    if (mapWord(bytes, 0) != OutputMapTag || mapWord(bytes, 4) != OutputMapVersion || mapWord(bytes, 8) != 0
        || mapWord(bytes, 12) == 0 || mapWord(bytes, 16) != 1 || mapWord(bytes, 32) != 1)
        return {};
    const std::uint64_t count = mapWord(bytes, 36);
    if (count > (size - EntriesOffset) / 4)
        return {};
    std::vector<std::uint32_t> table;
    table.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = mapWord(bytes, EntriesOffset + 4 * std::size_t(i));
        if (entry == NoOutput)
            continue;
        if (entry > LargestOutputIndex)
            return {};
        if (entry >= table.size())
            table.resize(std::size_t(entry) + 1, NoOutput);
        table[entry] = i;
    }
    table.shrink_to_fit();
    return table;
}

std::vector<std::uint32_t> readLinkerOutputMap(Linker::Api::ApiHandle* handle)
{
    const void* map = nullptr;
    std::size_t size = 0;
    if (!handle || Linker::Api::getOutputMap(handle, &map, &size, nullptr) != Linker::Api::Success)
        return {};
    return outputIndexTable(map, size);
}

void onLinkerMessage(Linker::Api::ApiHandle* /*handle*/, unsigned severity, const char* text)
{
    linkerLog.warning(QStringLiteral("Error (severity %1): %2").arg(severity).arg(QString::fromLocal8Bit(text ? text : "")));
}

} // namespace Dyx::DataRendering
