#pragma once
// What every stage of a link reads: platform, options, callbacks, code level, messages.

#include "package/io/assembly/MessageList.h"

#include <cstdint>
#include <string>

namespace Dyx::Linker {
class Callbacks;
}

namespace Dyx::Linker::Detail {

// {severity, code, text}: one finding of the assembly reader or of the link.
using LinkMessage = Dyx::Vuv::MessageList::Entry;

// Message codes raised by the linker itself (the reader's are Dyx::Vuv::AssemblyMessage).
enum LinkMessageCode : int32_t {
    NodeSizeLimitExceeded = 0x3001,
    OutputUidCollision = 0x3002,
    InputUidCollision = 0x3003,
    VariableGetBeforeSet = 0x3004,
    // Ours: a stage the link needs is not available, or an internal error ended the link.
    LinkIncomplete = 0x3010,
};

// The facts every stage of a link reads: platform, the host's option slots, the host's
// callbacks, the code-generation flag and level, and the messages collected so far.
class LinkSettings
{
public:
    static constexpr uint32_t ProgramsOnly = 0x1000;
    static constexpr uint32_t Sse41Level = 0x100;

    LinkSettings(uint32_t platform, const uint64_t* options, Callbacks* callbacks);

    void addMessage(int32_t severity, int32_t code, const std::string& text) { m_messages.add(severity, code, text); }
    Dyx::Vuv::MessageList& messages() { return m_messages; }
    const Dyx::Vuv::MessageList& messages() const { return m_messages; }

    uint32_t platform() const { return m_platform; }
    // Low 32 bits of option slot i (0 to 4).
    uint32_t option(int index) const { return uint32_t(m_options[index]); }
    Callbacks* callbacks() const { return m_callbacks; }
    uint32_t codeGenEnabled() const { return m_codeGenEnabled; }
    uint32_t codeGenLevel() const { return m_codeGenLevel; }

    // The construction rule, given the processor feature word (tests pass their own).
    void deriveCodeGeneration(uint32_t cpuFeatures);

private:
    Dyx::Vuv::MessageList m_messages;
    uint32_t m_platform;
    const uint64_t* m_options;
    Callbacks* m_callbacks;
    uint32_t m_codeGenEnabled = 0;
    uint32_t m_codeGenLevel = 0;
};

bool isGpuTarget(const LinkSettings& settings);
bool isOpenGlTarget(const LinkSettings& settings);
bool isArm64Target(const LinkSettings& settings);

} // namespace Dyx::Linker::Detail
