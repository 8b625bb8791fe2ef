#include "krx/services/BinaryEncoder.h"

#include <cstring>
#include <string>

namespace {

// The item lines: "0x..", separated by ", ", 12 to a line, each line ended by ",\n", and the
// very last comma dropped.
void encodeLines(std::string& out, const unsigned char* bytes, uint64_t size, const char* indent)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (uint64_t i = 0; i < size; ++i) {
        const uint64_t column = i % 12;
        if (column == 0)
            out += indent;
        out += "0x";
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        const bool lineEnd = column == 11 || i + 1 == size;
        if (i + 1 == size)
            out += "\n";
        else
            out += lineEnd ? ",\n" : ", ";
    }
}

char* encodeCopyOut(const std::string& text, const KRXAllocator* allocator)
{
    if (!allocator)
        return nullptr;
    auto* out = static_cast<char*>(allocator->allocate(allocator->userData, text.size() + 1, 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* encodeHexText(const void* data, uint64_t size, const KRXAllocator* allocator)
{
    std::string text;
    text.reserve(size ? 72 * (size / 12) + 6 * (size % 12) : 0);
    encodeLines(text, static_cast<const unsigned char*>(data), size, "");
    return encodeCopyOut(text, allocator);
}

char* encodeDeclarationText(const void* data, uint64_t size, const char* name, const KRXAllocator* allocator)
{
    std::string identifier = name ? name : "";
    for (char& c : identifier)
        if (c == '.' || c == ' ')
            c = '_';
    std::string text = "unsigned char " + identifier + "[] = {\n";
    encodeLines(text, static_cast<const unsigned char*>(data), size, "  ");
    text += "};\nunsigned int " + identifier + "_len = " + std::to_string(size) + ";\n";
    return encodeCopyOut(text, allocator);
}

constexpr IKRXEncodeBinaryToString encodeTable = {encodeHexText, encodeDeclarationText};

} // namespace

void krxEncodeBinaryModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXEncodeBinaryToString", sizeof(IKRXEncodeBinaryToString), &encodeTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXEncodeBinaryToString", sizeof(IKRXEncodeBinaryToString));
}
