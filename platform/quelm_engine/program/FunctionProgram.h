#pragma once
// A function program verified whole before it runs, and the interpreter that runs it.

#include "platform/quelm_engine/program/TexelSampling.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

// What a program reads and writes while it runs.
struct ProgramEnvironment {
    std::span<uint32_t> slots;                    // the node's slot block (inputs, bindings, variables, temporaries)
    std::span<const SampledTexture> samplers;     // by sampler slot
    uint32_t seed = 0;                            // the seed the node inherits
    uint32_t purpose = 0;                         // selects the random generator (0-11)
};

struct ProgramResult {
    std::vector<uint32_t> values;  // the main function's result lanes, lane 0 first
    uint32_t seed = 0;             // the seed after the seed segments
};

// A function program (tokens of quelm/QuelmProgramTokens.h) checked before it runs: every
// token known, operands inside the program, stack depths consistent on every path, jumps
// landing on tokens of the same loop level, loops closed, one end token. Programs come
// from linked buffers, so nothing is run unchecked.
class FunctionProgram {
public:
    // Nullopt and the reason in error when the words are not a sound program.
    static std::optional<FunctionProgram> verify(std::span<const uint32_t> words, std::string& error);

    // Runs the program; false and the reason in error when the environment lacks a slot or
    // sampler the program uses. The words must outlive the program.
    bool run(ProgramEnvironment& env, ProgramResult& result, std::string& error) const;

    uint32_t maxStackDepth() const { return m_maxDepth; }
    // One past the highest slot and sampler slot the program names (0 when none).
    uint32_t slotsNeeded() const { return m_slotsNeeded; }
    uint32_t samplersNeeded() const { return m_samplersNeeded; }

private:
    struct LoopShape {
        uint32_t openAt;   // word index of the loop-open token
        uint32_t width;    // values one iteration leaves
    };

    std::span<const uint32_t> m_words;
    uint32_t m_length = 0;        // words up to and including the end token
    uint32_t m_seedEnd = 0;       // words before it belong to seed segments
    uint32_t m_maxDepth = 0;
    uint32_t m_slotsNeeded = 0;
    uint32_t m_samplersNeeded = 0;
    std::vector<LoopShape> m_loops;  // ordered by openAt

    friend class FunctionProgramVerifier;
    friend class FunctionProgramRunner;
};

} // namespace Vornik::QuelmCpu
