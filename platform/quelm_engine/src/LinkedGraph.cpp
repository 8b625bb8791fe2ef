#include "platform/quelm_engine/src/LinkedGraph.h"

#include "platform/quelm_engine/src/ByteReader.h"
#include "platform/quelm_engine/src/NodeKinds.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace Vornik::QuelmCpu {

uint32_t valueTypeWords(uint32_t type)
{
    switch (type) {
    case QuelmValueType_Float:
    case QuelmValueType_Integer:
        return 1;
    case QuelmValueType_Float2:
    case QuelmValueType_Image:
    case QuelmValueType_Text:
    case QuelmValueType_Path:
    case QuelmValueType_Integer2:
        return 2;
    case QuelmValueType_Float3:
    case QuelmValueType_Integer3:
        return 3;
    case QuelmValueType_Float4:
    case QuelmValueType_Integer4:
        return 4;
    default:
        return 0;
    }
}

namespace {

// A parameter block above 2^24 words (64 MiB per evaluation thread) is no real graph.
constexpr uint32_t maxParameterWordsLog2 = 24;
constexpr uint32_t ownPlatform = QuelmEngineID_Sse2Cpu;
constexpr uint32_t nodeRecordHeaderBytes = 4;

bool isOutputKind(uint32_t kind)
{
    return kind <= QuelmValueType_Image || (kind >= QuelmValueType_Integer2 && kind <= QuelmValueType_Integer4);
}

// Decodes the header in its written order, then checks everything the header points at.
// The first failure wins; later steps do not run after it.
class Parser {
public:
    explicit Parser(LinkedGraph& graph)
        : graph_(graph), reader_(graph.bytes.data(), graph.bytes.size()), bufferSize_(graph.bytes.size())
    {
    }

    EngineError run()
    {
        if (readHeader() && checkNodes() && checkPieces() && checkTail() && checkDependencies()
            && checkOutputs() && checkInputs())
            orderNodes();
        return error_;
    }

private:
    bool fail(std::string message, std::vector<uint32_t> words = {})
    {
        if (error_.ok())
            error_ = engineError(QuelmStatus_InvalidLinkedBuffer, "linked buffer refused: " + message, std::move(words));
        return false;
    }

    bool need(uint64_t bytes, const char* what)
    {
        if (reader_.has(bytes))
            return true;
        return fail(formatText("truncated: the %s needs %llu bytes at offset %zu, %zu are left", what,
                               static_cast<unsigned long long>(bytes), reader_.position(), reader_.remaining()),
                    {static_cast<uint32_t>(reader_.position())});
    }

    template <class T>
    bool field(T& value, const char* what)
    {
        return need(sizeof(T), what) && reader_.read(value);
    }

    bool readHeader()
    {
        uint16_t magic = 0;
        uint16_t outputCount = 0;
        if (!field(magic, "magic"))
            return false;
        if ((magic & 0x3FFu) != QUELM_LINKED_MAGIC_BASE)
            return fail(formatText("bad magic 0x%04x, not a linked graph", magic), {magic});
        const uint32_t platform = magic >> 10;
        if (platform != ownPlatform)
            return fail(formatText("it was linked for engine platform 0x%02x, this engine runs platform 0x%02x (sse2)",
                                   platform, ownPlatform),
                        {platform});
        if (!field(outputCount, "output count") || !readOutputs(outputCount))
            return false;

        uint32_t nodeCount = 0;
        if (!field(nodeCount, "node count") || !need(uint64_t(nodeCount) * 4, "node table"))
            return false;
        graph_.nodes.resize(nodeCount);
        for (LinkedNode& node : graph_.nodes)
            reader_.read(node.recordOffset);

        uint32_t target = 0;
        if (!field(target, "target word") || !decodeTarget(target))
            return false;
        if (!readPiece(graph_.inputBlock, "input block") || !readPiece(graph_.code, "code piece")
            || !readPiece(graph_.pool, "constant pool"))
            return false;
        if (!field(tailCount_, "tail count") || !field(tailTable_, "tail table") || !field(tailStart_, "tail start"))
            return false;

        uint32_t dependencyCount = 0;
        if (!field(dependencyCount, "dependency count") || !need(uint64_t(dependencyCount) * 4, "dependency list"))
            return false;
        graph_.dependencies.resize(dependencyCount);
        for (uint32_t& dependency : graph_.dependencies)
            reader_.read(dependency);
        if (!need(uint64_t(nodeCount) * 4, "node information"))
            return false;
        for (LinkedNode& node : graph_.nodes) {
            uint32_t info = 0;
            reader_.read(info);
            node.dependencyCount = info & 0x7FFFFFFFu;
            node.entryFlag = (info & 0x80000000u) != 0;
        }

        uint8_t reserved = 0;
        uint16_t inputCount = 0;
        if (!field(graph_.parameterWordsLog2, "parameter word count") || !field(reserved, "reserved byte")
            || !field(inputCount, "open input count"))
            return false;
        if (reserved != 0)
            return fail(formatText("reserved header byte is 0x%02x, not 0", reserved), {reserved});
        if (graph_.parameterWordsLog2 > maxParameterWordsLog2)
            return fail(formatText("a parameter block of 2^%u words is beyond this engine's limit of 2^%u",
                                   graph_.parameterWordsLog2, maxParameterWordsLog2),
                        {graph_.parameterWordsLog2});
        if (!readInputs(inputCount))
            return false;
        graph_.headerSize = reader_.position();
        return true;
    }

    bool readOutputs(uint16_t count)
    {
        if (!need(uint64_t(count) * 12, "output table"))
            return false;
        graph_.outputs.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            LinkedOutput& output = graph_.outputs[i];
            reader_.read(output.uid);
            reader_.read(output.format);
            reader_.read(output.flags);
            reader_.read(output.kind);
            reader_.read(output.node);
            if (i > 0 && output.uid <= graph_.outputs[i - 1].uid)
                return fail(formatText("output uids are not ascending at output %zu (0x%08x)", i, output.uid),
                            {static_cast<uint32_t>(i), output.uid});
            if (!isOutputKind(output.kind))
                return fail(formatText("output 0x%08x has the unknown value kind %u", output.uid, output.kind),
                            {output.uid, output.kind});
        }
        return true;
    }

    bool decodeTarget(uint32_t target)
    {
        LinkedTarget& decoded = graph_.target;
        const uint32_t codeGen = QUELM_TARGET_CODEGEN(target);
        decoded.codeGenEnabled = codeGen == 1;
        decoded.levelHigh = static_cast<uint8_t>(QUELM_TARGET_LEVEL_HIGH(target));
        decoded.callingMode = static_cast<uint8_t>(QUELM_TARGET_CALLING_MODE(target));
        const bool consistent = (target >> 24) == 0 && codeGen <= 1 && decoded.callingMode <= 3
            && (decoded.codeGenEnabled || (decoded.callingMode == 0 && decoded.levelHigh == 0));
        if (!consistent)
            return fail(formatText("target word 0x%08x is not one the linker writes", target), {target});
        return true;
    }

    bool readPiece(LinkedPiece& piece, const char* what)
    {
        return field(piece.size, what) && field(piece.offset, what);
    }

    bool readInputs(uint16_t count)
    {
        graph_.inputs.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            LinkedInput& input = graph_.inputs[i];
            uint16_t usersAndType = 0;
            uint16_t slot = 0;
            if (!field(usersAndType, "open input") || !field(slot, "open input") || !field(input.uid, "open input"))
                return false;
            input.type = usersAndType >> 12;
            input.slot = slot;
            const uint32_t userCount = usersAndType & 0xFFFu;
            input.manyUsers = userCount == QUELM_MANY_USERS;
            if (!input.manyUsers) {
                if (!need(uint64_t(userCount) * 4, "open input user list"))
                    return false;
                input.users.resize(userCount);
                for (uint32_t& user : input.users)
                    reader_.read(user);
            }
        }
        return true;
    }

    bool checkRange(uint64_t offset, uint64_t size, uint32_t alignment, const char* what)
    {
        if (offset % alignment != 0)
            return fail(formatText("the %s at offset %llu is not aligned to %u bytes", what,
                                   static_cast<unsigned long long>(offset), alignment),
                        {static_cast<uint32_t>(offset)});
        if (offset < graph_.headerSize || offset > bufferSize_ || size > bufferSize_ - offset)
            return fail(formatText("the %s (offset %llu, %llu bytes) lies outside the pieces of the %zu-byte buffer",
                                   what, static_cast<unsigned long long>(offset),
                                   static_cast<unsigned long long>(size), bufferSize_),
                        {static_cast<uint32_t>(offset), static_cast<uint32_t>(size)});
        return true;
    }

    bool checkNodes()
    {
        const uint8_t* bytes = graph_.bytes.data();
        for (std::size_t number = 0; number < graph_.nodes.size(); ++number) {
            LinkedNode& node = graph_.nodes[number];
            const std::string what = formatText("record of node %zu", number);
            if (!checkRange(node.recordOffset, nodeRecordHeaderBytes, 4, what.c_str()))
                return false;
            const uint8_t* record = bytes + node.recordOffset;
            node.kind = record[0] & 0x7Fu;
            node.imageSource = (record[0] & 0x80u) != 0;
            node.sizeByte = record[1];
            node.flagsA = record[2];
            node.flagsB = record[3];
            if (!nodeKindName(node.kind))
                return fail(formatText("node %zu has the unknown kind %u", number, node.kind),
                            {static_cast<uint32_t>(number), node.kind});
        }
        return true;
    }

    bool checkPieces()
    {
        const auto check = [this](const LinkedPiece& piece, uint32_t alignment, const char* what) {
            return piece.size == 0 || checkRange(piece.offset, piece.size, alignment, what);
        };
        if (!check(graph_.inputBlock, 16, "input block") || !check(graph_.code, 16, "code piece")
            || !check(graph_.pool, 16, "constant pool"))
            return false;
        if (graph_.inputBlock.size % 16 != 0)
            return fail(formatText("the input block of %u bytes is not padded to whole rows of 4 words",
                                   graph_.inputBlock.size),
                        {graph_.inputBlock.size});
        if (graph_.inputBlock.size / 4 > (1u << graph_.parameterWordsLog2))
            return fail(formatText("the input block of %u words exceeds the %u parameter words", graph_.inputBlock.size / 4,
                                   1u << graph_.parameterWordsLog2),
                        {graph_.inputBlock.size});
        if (graph_.target.codeGenEnabled && graph_.code.size != 0
            && graph_.target.callingMode != QUELM_CALLING_MODE_SYSV64
            && graph_.target.callingMode != QUELM_CALLING_MODE_WIN64)
            return fail(formatText("its native code uses the 32-bit calling mode %u, this engine runs x86-64 code only",
                                   graph_.target.callingMode),
                        {graph_.target.callingMode});
        return true;
    }

    bool checkTail()
    {
        if (tailCount_ == 0)
            return true;
        if (!checkRange(tailTable_, uint64_t(tailCount_) * 8, 8, "tail offset table")
            || !checkRange(tailStart_, 0, 64, "tail data"))
            return false;
        const uint64_t tailBytes = bufferSize_ - tailStart_;
        ByteReader table(graph_.bytes.data() + tailTable_, uint64_t(tailCount_) * 8);
        std::vector<uint64_t> offsets(tailCount_);
        for (uint32_t i = 0; i < tailCount_; ++i) {
            table.read(offsets[i]);
            const bool ordered = i == 0 ? offsets[i] == 0 : offsets[i] >= offsets[i - 1];
            if (!ordered || offsets[i] % 64 != 0 || offsets[i] > tailBytes)
                return fail(formatText("tail piece %u has the bad offset %llu", i,
                                       static_cast<unsigned long long>(offsets[i])),
                            {i});
        }
        graph_.tailPieces.resize(tailCount_);
        for (uint32_t i = 0; i < tailCount_; ++i) {
            const uint64_t end = i + 1 < tailCount_ ? offsets[i + 1] : tailBytes;
            graph_.tailPieces[i] = {static_cast<uint32_t>(tailStart_ + offsets[i]),
                                    static_cast<uint32_t>(end - offsets[i])};
        }
        return true;
    }

    bool checkNodeNumber(uint32_t number, const std::string& what)
    {
        if (number < graph_.nodes.size())
            return true;
        return fail(formatText("%s names node %u of %zu", what.c_str(), number, graph_.nodes.size()),
                    {number});
    }

    bool checkDependencies()
    {
        uint64_t total = 0;
        for (LinkedNode& node : graph_.nodes) {
            node.firstDependency = static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
            total += node.dependencyCount;
        }
        if (total != graph_.dependencies.size())
            return fail(formatText("the nodes count %llu dependencies, the list holds %zu",
                                   static_cast<unsigned long long>(total), graph_.dependencies.size()),
                        {static_cast<uint32_t>(graph_.dependencies.size())});
        for (std::size_t number = 0; number < graph_.nodes.size(); ++number) {
            const LinkedNode& node = graph_.nodes[number];
            for (uint32_t k = 0; k < node.dependencyCount; ++k)
                if (!checkNodeNumber(graph_.dependencies[node.firstDependency + k],
                                     formatText("a dependency of node %zu", number)))
                    return false;
        }
        return true;
    }

    bool checkOutputs()
    {
        for (const LinkedOutput& output : graph_.outputs)
            if (!checkNodeNumber(output.node, formatText("output 0x%08x", output.uid)))
                return false;
        return true;
    }

    bool checkInputs()
    {
        const uint32_t blockWords = graph_.inputBlock.size / 4;
        for (std::size_t i = 0; i < graph_.inputs.size(); ++i) {
            const LinkedInput& input = graph_.inputs[i];
            if (i > 0 && input.uid <= graph_.inputs[i - 1].uid)
                return fail(formatText("open input uids are not ascending at input %zu (0x%08x)", i, input.uid),
                            {static_cast<uint32_t>(i), input.uid});
            const uint32_t words = valueTypeWords(input.type);
            if (words == 0)
                return fail(formatText("input 0x%08x has the unknown type %u", input.uid, input.type),
                            {input.uid, input.type});
            // "$time" lives in class 0; every other input's words lie in the input block,
            // which starts after the class-0 words.
            const bool placed = input.uid == QUELM_TIME_INPUT_UID
                ? input.slot == 0 && input.type == QuelmValueType_Float
                : input.slot >= QUELM_CLASS0_WORDS && input.slot - QUELM_CLASS0_WORDS + words <= blockWords;
            if (!placed)
                return fail(formatText("input 0x%08x at slot %u (%u words) lies outside the input block", input.uid,
                                       input.slot, words),
                            {input.uid, input.slot});
            for (std::size_t k = 0; k < input.users.size(); ++k) {
                if (!checkNodeNumber(input.users[k], formatText("input 0x%08x", input.uid)))
                    return false;
                if (k > 0 && input.users[k] <= input.users[k - 1])
                    return fail(formatText("the users of input 0x%08x are not ascending", input.uid), {input.uid});
            }
        }
        return true;
    }

    // Nodes are numbered after the nodes they read; a buffer that breaks this gets a
    // topological order, and a cycle refuses it.
    void orderNodes()
    {
        const std::size_t count = graph_.nodes.size();
        std::vector<uint32_t>& order = graph_.evaluationOrder;
        order.reserve(count);
        bool numbered = true;
        for (std::size_t number = 0; number < count && numbered; ++number)
            numbered = forEachDependency(number, [&](uint32_t dependency) { return dependency < number; });
        if (numbered) {
            for (std::size_t number = 0; number < count; ++number)
                order.push_back(static_cast<uint32_t>(number));
            return;
        }
        std::vector<uint32_t> pending(count);
        std::vector<std::vector<uint32_t>> readers(count);
        for (std::size_t number = 0; number < count; ++number) {
            pending[number] = graph_.nodes[number].dependencyCount;
            forEachDependency(number, [&](uint32_t dependency) {
                readers[dependency].push_back(static_cast<uint32_t>(number));
                return true;
            });
        }
        std::deque<uint32_t> ready;
        for (std::size_t number = 0; number < count; ++number)
            if (pending[number] == 0)
                ready.push_back(static_cast<uint32_t>(number));
        while (!ready.empty()) {
            const uint32_t number = ready.front();
            ready.pop_front();
            order.push_back(number);
            for (uint32_t reader : readers[number])
                if (--pending[reader] == 0)
                    ready.push_back(reader);
        }
        if (order.size() != count) {
            uint32_t stuck = 0;
            while (pending[stuck] == 0)
                ++stuck;
            order.clear();
            fail(formatText("its dependencies form a cycle through node %u", stuck), {stuck});
        }
    }

    template <class Visit>
    bool forEachDependency(std::size_t number, Visit visit) const
    {
        const LinkedNode& node = graph_.nodes[number];
        for (uint32_t k = 0; k < node.dependencyCount; ++k)
            if (!visit(graph_.dependencies[node.firstDependency + k]))
                return false;
        return true;
    }

    LinkedGraph& graph_;
    ByteReader reader_;
    std::size_t bufferSize_;
    uint32_t tailCount_ = 0;
    uint32_t tailTable_ = 0;
    uint32_t tailStart_ = 0;
    EngineError error_;
};

} // namespace

EngineError parseLinkedGraph(const void* data, uint64_t size, LinkedGraph& graph)
{
    if (!data && size != 0)
        return engineError(QuelmStatus_InvalidArgument, "linked buffer refused: null bytes");
    // Pieces are placed by 32-bit offsets, so no linked buffer is larger.
    if (size > std::numeric_limits<uint32_t>::max())
        return engineError(QuelmStatus_InvalidLinkedBuffer,
                           formatText("linked buffer refused: %llu bytes is more than 32-bit offsets reach",
                                      static_cast<unsigned long long>(size)));
    graph = LinkedGraph{};
    graph.bytes = AlignedBytes(data, static_cast<std::size_t>(size));
    EngineError error = Parser(graph).run();
    if (!error.ok())
        graph = LinkedGraph{};
    return error;
}

} // namespace Vornik::QuelmCpu
