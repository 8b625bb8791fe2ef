/*
 * Decodes the header of a linked graph buffer and prints the buffer as text lines. The header is
 * read field by field through a bounded cursor that keeps the first error, and the pieces it names
 * are checked against the buffer's size. The dump then indexes the bytes directly, so it needs a
 * header that was read successfully from the same bytes. While printing node records it gathers
 * their words, and uses these as candidate offsets to find native functions in the code piece and
 * function programs anywhere behind the header.
 */
#include "LinkedBufferDump.h"

#include "platform/quelm_engine/program/FunctionProgram.h"
#include "quelm/QuelmEngineApi.h"
#include "quelm/QuelmProgramTokens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace VornikGraph {

namespace {

// Held in the low 10 bits of the first two bytes; the upper 6 bits are the platform. Bytes 8E 04
// make the word 0x048E, which is magic 142 and platform 1.
constexpr std::uint32_t LinkedMagic = 142;
// The largest count 12 bits can hold. It marks an open input whose users are not listed, so no
// node list follows it.
constexpr std::uint32_t ManyUsers = 4095;

// A bounded little-endian cursor; the first read past the end records the field's name.
class LinkedReader
{
public:
    // Both references must outlive the reader. The error has to be empty at the start, since a
    // text already in it makes the reader count as failed.
    LinkedReader(const std::string& bytes, std::string& error) : m_bytes(bytes), m_error(error) {}

    bool ok() const { return m_error.empty(); }
    std::size_t position() const { return m_position; }

    // After a failure this returns 0 and does not move, so a caller can read a run of fields and
    // check ok() once at the end. The position advances only after the bounds test and so stays
    // within the buffer.
    std::uint32_t read(std::size_t width, const char* field)
    {
        if (!ok())
            return 0;
        if (m_bytes.size() - m_position < width || m_position > m_bytes.size()) {
            m_error = std::string("linked buffer ends inside ") + field;
            return 0;
        }
        // Starts at zero because a width of 1 or 2 fills only the low bytes. The width may not
        // exceed 4.
        std::uint32_t value = 0;
        std::memcpy(&value, m_bytes.data() + m_position, width);
        m_position += width;
        return value;
    }
    // Count items of itemSize bytes still fit: a damaged count must not size a vector.
    bool fits(std::uint64_t count, std::uint64_t itemSize, const char* field)
    {
        // The product is formed in 64 bits, where a 32-bit count times the small item sizes used
        // here cannot overflow.
        if (ok() && count * itemSize > m_bytes.size() - m_position)
            m_error = std::string("linked buffer too short for ") + field;
        return ok();
    }
    // A piece the header names: offset and length inside the bytes.
    void piece(std::uint32_t offset, std::uint64_t length, const char* field)
    {
        // An empty piece passes whatever its offset. The offset is tested first so that the
        // subtraction cannot wrap, and no sum is formed that could overflow.
        if (ok() && length != 0 && (offset > m_bytes.size() || length > m_bytes.size() - offset))
            m_error = std::string(field) + " outside the linked buffer";
    }

private:
    const std::string& m_bytes;
    std::string& m_error;
    std::size_t m_position = 0;
};

// Copied with memcpy because the offset need not be aligned. There is no bounds check: the caller
// makes sure that four bytes remain.
std::uint32_t wordAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// digits is a minimum width filled with zeros: hex(255) gives "0xFF" and hex(255, 4) gives
// "0x00FF". The longest result is 10 characters, which fits the buffer.
std::string hex(std::uint32_t value, int digits = 0)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Indexed by the kind, so a name's place in the table matters, and the array's size must agree
// with the limit in the return line.
const char* kindName(std::uint32_t kind)
{
    static const char* const names[46] = {
        "gradientmap", "gradientmap", "blend", "blend", "transformation", "transformation", "grayscaleconversion",
        "channelshuffle", "fxmap", "fxmap", "svg", "svg", "uniform", "uniform", "warp", "warp", "emboss", "emboss",
        "motionblur", "motionblur", "blur", "blur", "directionalblur", "directionalblur", "directionalwarp",
        "directionalwarp", "sharpen", "sharpen", "other", "hsl", "levels", "levels", "bitmap", "bitmap", "text", "text",
        "other", "normal", "dynamicgradient", "dynamicgradient", "processor", "processor", "distance", "distance",
        "curve", "curve"};
    return kind < 46 ? names[kind] : "other";
}

// Kinds that come in a grayscale (even) and a colour (odd) variant.
bool pairedKind(std::uint32_t kind)
{
    // The excluded numbers are the table's single entries, such as 6 and 7, whose parity says
    // nothing about colour.
    return kind < 46 && kind != 6 && kind != 7 && kind != 28 && kind != 29 && kind != 36 && kind != 37;
}

// Native functions start at multiples of 16 of the code piece, each after the previous
// one's final RET (0xC3) and fewer than 16 zero bytes of padding. An entry is a record word
// that names such a start (or the piece's start); its size runs to its last RET.
std::vector<std::pair<std::uint32_t, std::uint32_t>> nativeFunctions(const std::string& bytes, const LinkedHeader& header,
                                                                     const std::set<std::uint32_t>& recordWords)
{
    // The cast to unsigned matters: where char is signed, 0xC3 would be negative and never equal
    // the constant.
    const auto code = [&](std::uint32_t k) { return static_cast<unsigned char>(bytes[header.code + k]); };
    // The ARM64 hosts' code is AArch64 (NEON) words, ending in the word of RET; x86 code ends
    // in the RET byte 0xC3.
    const bool arm64 = header.platform == QuelmEngineID_VulkanInternalArm64 || header.platform == QuelmEngineID_MetalArm64 ||
                       header.platform == QuelmEngineID_MetalInternalArm64 || header.platform == QuelmEngineID_D3D11Arm64 ||
                       header.platform == QuelmEngineID_OpenGL3Arm64 || header.platform == QuelmEngineID_NeonDesktop ||
                       header.platform == QuelmEngineID_VulkanArm64;
    // The size up to and including the RET that ends the code before `end`; 0 when the bytes
    // before `end` are not a RET and its padding.
    const auto endsWithReturn = [&](std::uint32_t start, std::uint32_t end) -> std::uint32_t {
        // Steps back over zero padding. The highest byte of the AArch64 RET word is 0xD6, so this
        // cannot eat into that instruction.
        std::uint32_t last = end;
        while (last > start && code(last - 1) == 0 && end - last < 16)
            --last;
        // The code must be a whole number of 4-byte words, the last of them RET.
        if (arm64)
            return last >= start + 4 && (last - start) % 4 == 0 && wordAt(bytes, header.code + last - 4) == 0xD65F03C0
                       ? last - start
                       : 0;
        return last > start && code(last - 1) == 0xC3 ? last - start : 0;
    };
    // The piece's start is always an entry. The set yields its words ascending and without
    // repeats, so starts is sorted and each entry can end where the next begins. With a RET at
    // 0x3A and zeros up to 0x3F, the word 0x40 is accepted as a start and the code before it is
    // 0x3B bytes long.
    std::vector<std::uint32_t> starts{0};
    for (std::uint32_t word : recordWords)
        if (word != 0 && word % 16 == 0 && word < header.codeSize && endsWithReturn(0, word))
            starts.push_back(word);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> functions;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // The last function runs to the end of the piece. A size of 0 means that no RET was found
        // before the end.
        const std::uint32_t end = k + 1 < starts.size() ? starts[k + 1] : header.codeSize;
        functions.emplace_back(starts[k], endsWithReturn(starts[k], end));
    }
    return functions;
}

// A function program named by a record word: a token stream from that offset up to its end
// token (a whole zero word that is no operand) that the program verifier accepts. Its length
// in words; 0 when the word names no program.
std::uint32_t programWordsAt(const std::string& bytes, std::uint32_t offset)
{
    // Any record word may be passed in, including plain parameter values, so misaligned and
    // out-of-range ones are turned away first.
    if (offset % 4 != 0 || offset >= bytes.size())
        return 0;
    std::vector<std::uint32_t> words;
    for (std::size_t at = offset; at + 4 <= bytes.size(); at += 4) {
        const std::uint32_t token = wordAt(bytes, at);
        words.push_back(token);
        if (token == QUELM_TOKEN_END)
            break;
        const std::uint32_t operation = token & 0xFFFF;
        // These two operations carry an operand word. It is taken along with its token, since an
        // operand of zero would otherwise be mistaken for the end token.
        if ((operation == QUELM_TOKEN_PUSH_WORD || operation == QUELM_TOKEN_LOOP_OPEN) && at + 8 <= bytes.size()) {
            at += 4;
            words.push_back(wordAt(bytes, at));
        }
    }
    // A program leaves at least one value before its end token.
    std::string error;
    // The cheap tests come first and the verifier decides. Its error text is dropped, because a
    // word that names no program is an ordinary outcome here.
    return words.size() >= 2 && words.back() == QUELM_TOKEN_END && Vornik::QuelmCpu::FunctionProgram::verify(words, error)
               ? std::uint32_t(words.size())
               : 0;
}

} // namespace

// Tests the magic alone, masking off the platform bits of the second byte. A buffer that passes
// can still fail in readLinkedHeader().
bool looksLinked(const std::string& bytes)
{
    return bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) & 3) << 8) == LinkedMagic;
}

// The reads follow the layout of the buffer, so their order and widths must not change. Pass an
// empty error; on failure it holds the first problem and no header is returned.
std::optional<LinkedHeader> readLinkedHeader(const std::string& bytes, std::string& error)
{
    LinkedReader in(bytes, error);
    LinkedHeader header;
    const std::uint32_t magic = in.read(2, "the magic");
    // ok() is asked first so that a buffer too short for the magic keeps its own message.
    if (in.ok() && (magic & 0x3FF) != LinkedMagic) {
        error = "not a linked buffer (magic " + hex(magic, 4) + ")";
        return std::nullopt;
    }
    header.platform = magic >> 10;
    const std::uint32_t outputCount = in.read(2, "the output count");
    // An entry takes 12 bytes: 4 + 2 + 1 + 1 + 4, as read below.
    if (in.fits(outputCount, 12, "the output table"))
        for (std::uint32_t i = 0; i < outputCount; ++i) {
            LinkedHeader::Output output;
            output.uid = in.read(4, "an output");
            output.format = std::uint16_t(in.read(2, "an output"));
            output.flags = std::uint8_t(in.read(1, "an output"));
            output.kind = std::uint8_t(in.read(1, "an output"));
            output.node = in.read(4, "an output");
            header.outputs.push_back(output);
        }
    const std::uint32_t nodeCount = in.read(4, "the node count");
    // Counts 8 bytes per node: the record offset read here and the information word read after the
    // dependency list.
    if (in.fits(nodeCount, 8, "the node table"))
        for (std::uint32_t i = 0; i < nodeCount; ++i)
            header.records.push_back(in.read(4, "the node table"));
    header.target = in.read(4, "the target word");
    header.inputBlockSize = in.read(4, "the input block");
    header.inputBlock = in.read(4, "the input block");
    header.codeSize = in.read(4, "the code piece");
    header.code = in.read(4, "the code piece");
    header.poolSize = in.read(4, "the constant pool");
    header.pool = in.read(4, "the constant pool");
    header.tailCount = in.read(4, "the tail count");
    header.tailOffsets = in.read(4, "the tail table");
    header.tailStart = in.read(4, "the tail table");
    const std::uint32_t dependencyCount = in.read(4, "the dependency count");
    if (in.fits(dependencyCount, 4, "the dependency list"))
        for (std::uint32_t i = 0; i < dependencyCount; ++i)
            header.dependencies.push_back(in.read(4, "the dependency list"));
    // The dependency list lies between the two node tables and was not part of the earlier size
    // test, so ok() is asked on each round.
    for (std::uint32_t i = 0; in.ok() && i < nodeCount; ++i)
        header.nodeInfo.push_back(in.read(4, "the node information"));
    header.parameterWordsLog2 = in.read(1, "the parameter words");
    // Read and dropped to bring the cursor to the next field.
    in.read(1, "the parameter words");
    const std::uint32_t openInputCount = in.read(2, "the open input count");
    for (std::uint32_t i = 0; in.ok() && i < openInputCount; ++i) {
        LinkedHeader::OpenInput input;
        // The low 12 bits count the users and the high 4 are the type: 0x3005 is type 3 with 5
        // users.
        const std::uint32_t word = in.read(2, "an open input");
        input.users = word & 0xFFF;
        input.type = word >> 12;
        input.slot = in.read(2, "an open input");
        input.uid = in.read(4, "an open input");
        if (input.users < ManyUsers && in.fits(input.users, 4, "the users of an open input"))
            for (std::uint32_t user = 0; user < input.users; ++user)
                input.nodes.push_back(in.read(4, "the users of an open input"));
        header.openInputs.push_back(std::move(input));
    }
    // The cursor now stands behind the last header field; the dump uses this to rule out words too
    // small to be a program's offset.
    header.headerSize = std::uint32_t(in.position());
    for (std::uint32_t record : header.records)
        in.piece(record, 4, "a node record");
    in.piece(header.inputBlock, header.inputBlockSize, "the input block");
    in.piece(header.code, header.codeSize, "the code piece");
    in.piece(header.pool, header.poolSize, "the constant pool");
    // An entry of the tail table takes 8 bytes; the product is widened first so that it cannot
    // wrap in 32 bits.
    in.piece(header.tailOffsets, std::uint64_t(header.tailCount) * 8, "the tail table");
    if (!in.ok())
        return std::nullopt;
    return header;
}

void dumpLinkedBuffer(const std::string& bytes, const LinkedHeader& header, std::ostream& out)
{
    out << "linked platform " << header.platform << " size " << bytes.size() << '\n';
    // The level joins two bytes of the target in swapped order: for 0x00010B05 the codegen is 5
    // and the level 0x0B01.
    out << "target " << hex(header.target, 8) << " codegen " << (header.target & 0xFF) << " level "
        << hex(((header.target >> 8) & 0xFF) << 8 | ((header.target >> 16) & 0xFF), 4) << '\n';
    out << "outputs " << header.outputs.size() << '\n';
    for (std::size_t i = 0; i < header.outputs.size(); ++i) {
        const LinkedHeader::Output& output = header.outputs[i];
        // Converted to unsigned because a std::uint8_t would be written to the stream as a
        // character.
        out << "output " << i << " uid " << hex(output.uid, 8) << " node " << output.node << " kind " << unsigned(output.kind)
            << " format " << output.format << " flags " << hex(output.flags, 2) << '\n';
    }
    out << "pieces input " << header.inputBlockSize << '@' << hex(header.inputBlock) << " code " << header.codeSize << '@'
        << hex(header.code) << " pool " << header.poolSize << '@' << hex(header.pool) << " tail " << header.tailCount
        << '@' << hex(header.tailStart) << '\n';
    out << "parameterwords log2 " << header.parameterWordsLog2 << '\n';
    out << "openinputs " << header.openInputs.size() << '\n';
    for (const LinkedHeader::OpenInput& input : header.openInputs) {
        out << "openinput uid " << hex(input.uid, 8) << " type " << input.type << " slot " << input.slot << " users ";
        if (input.users >= ManyUsers)
            out << "many";
        else
            for (std::size_t user = 0; user < input.nodes.size(); ++user)
                out << (user ? "," : "") << input.nodes[user];
        out << '\n';
    }
    if (header.inputBlockSize) {
        out << "inputblock";
        for (std::uint32_t offset = 0; offset + 4 <= header.inputBlockSize; offset += 4)
            out << ' ' << hex(wordAt(bytes, header.inputBlock + offset), 8);
        out << '\n';
    }

    // A record's words run up to the next place the header names (its own pieces follow it).
    std::set<std::uint64_t> bounds{bytes.size()};
    for (std::uint32_t record : header.records)
        bounds.insert(record);
    for (std::uint32_t offset : {header.inputBlock, header.code, header.pool, header.tailOffsets, header.tailStart})
        if (offset)
            bounds.insert(offset);
    out << "nodes " << header.records.size() << '\n';
    // Runs on across all nodes, as the dependencies form one list in node order: if node 0 reads
    // two, node 1 starts at entry 2.
    std::size_t dependency = 0;
    std::set<std::uint32_t> recordWords;
    for (std::size_t i = 0; i < header.records.size(); ++i) {
        const std::uint32_t record = header.records[i];
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[record + k]); };
        // The low 7 bits are the kind; the top bit is a flag of its own, printed further down.
        const std::uint32_t kind = byte(0) & 0x7F;
        out << "node " << i << " at " << hex(record) << " kind " << kind << ' ' << kindName(kind);
        if (pairedKind(kind))
            out << (kind & 1 ? " colour" : " grey");
        // Two 4-bit logarithms share this byte: 0xBA prints as 11x10.
        out << " sizelog2 " << (byte(1) >> 4) << 'x' << (byte(1) & 0xF) << " flags " << hex(byte(2), 2) << ' '
            << hex(byte(3), 2);
        if (byte(0) & 0x80)
            out << " readbyflagged";
        const std::uint32_t info = i < header.nodeInfo.size() ? header.nodeInfo[i] : 0;
        out << " reads";
        // The low 31 bits count the reads and the top bit marks a function-driven node.
        const std::uint32_t reads = info & 0x7FFFFFFF;
        for (std::uint32_t k = 0; k < reads && dependency < header.dependencies.size(); ++k, ++dependency)
            out << ' ' << header.dependencies[dependency];
        if (reads == 0)
            out << " -";
        if (info & 0x80000000u)
            out << " functiondriven";
        // There is always a larger bound: the buffer's size is in the set, and the header check
        // left at least four bytes after a record's offset.
        const std::uint64_t end = *bounds.upper_bound(record);
        out << " words";
        // Skips the record's first four bytes, already printed above. A record at 0x100 with the
        // next bound at 0x110 gives the words at 0x104, 0x108 and 0x10C.
        for (std::uint64_t offset = record + 4; offset + 4 <= end; offset += 4) {
            out << ' ' << hex(wordAt(bytes, offset), 8);
            recordWords.insert(wordAt(bytes, offset));
        }
        out << '\n';
    }
    // Comes after the node loop because the search needs the words of all records. The printed
    // starts count from the code piece, not from the buffer.
    if (header.codeSize) {
        out << "code " << header.codeSize << " bytes at " << hex(header.code) << '\n';
        for (const auto& [start, size] : nativeFunctions(bytes, header, recordWords))
            out << "function at " << hex(start) << " bytes " << size << '\n';
    }
    // Here the same words are taken as offsets from the start of the buffer. Being a set, it lists
    // a program shared by several nodes once, in ascending order.
    for (std::uint32_t word : recordWords)
        if (word >= header.headerSize)
            if (const std::uint32_t words = programWordsAt(bytes, word))
                out << "program at " << hex(word) << " words " << words << '\n';
    if (header.tailCount) {
        out << "tail";
        for (std::uint32_t k = 0; k < header.tailCount; ++k) {
            // Prints the first word of the 8-byte entry. The read stays in bounds because the
            // whole table was checked with the header.
            std::uint32_t low = wordAt(bytes, header.tailOffsets + 8 * k);
            out << ' ' << hex(low);
        }
        out << '\n';
    }
}

} // namespace VornikGraph
