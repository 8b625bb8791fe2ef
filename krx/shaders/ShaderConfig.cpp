/*
 * Turns lists of shader options into small ids, and back into "#define" text. Option names get ids
 * first; setOptions, removeOptions and combine then build a new pair list sorted by option id and
 * hand it to intern, which finds the list by its bytes or stores it with its text. Stored
 * configurations are not edited afterwards, so an id keeps its meaning until resetShaderConfigs. A
 * hasher must be bound before the first list is interned.
 */
#include "krx/shaders/ShaderConfig.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Zelk::KRX {

namespace {

using Pairs = std::vector<KRXShaderOptionValue>;

std::string_view pairBytes(const Pairs& pairs)
{
    return {reinterpret_cast<const char*>(pairs.data()), pairs.size() * sizeof(KRXShaderOptionValue)};
}

// Configurations keyed by the bytes of their pairs, hashed with the engine's hasher.
struct PairsHash {
    size_t operator()(std::string_view bytes) const;
};

IKRXHasher* configHasher = nullptr;

size_t PairsHash::operator()(std::string_view bytes) const
{
    static const char none = 0;
    return configHasher->hash64(bytes.empty() ? &none : bytes.data(), bytes.size());
}

// optionNames is indexed by option id, configs and defines by configuration id, so configs and
// defines must grow in step. The starting entries take slot 0, which makes 1 the first id handed
// out.
struct ShaderConfigs {
    std::vector<std::string> optionNames{""};
    std::unordered_map<std::string, uint32_t> optionIds;
    uint32_t optionCounter = 0;
    std::vector<Pairs> configs{Pairs{}};
    std::unordered_map<std::string, uint32_t, PairsHash> configIds; // key: the pairs' bytes
    std::vector<std::string> defines{""};
    std::unordered_map<uint64_t, uint32_t> combinations;
};

ShaderConfigs state;

uint32_t getOptionId(const char* name)
{
    const std::string key(name);
    if (const auto it = state.optionIds.find(key); it != state.optionIds.end())
        return it->second;
    const uint32_t id = ++state.optionCounter;
    state.optionIds.emplace(key, id);
    state.optionNames.push_back(key);
    return id;
}

// Stable insertion sort by option id: equal ids keep their given order.
Pairs sortedCopy(uint32_t count, const KRXShaderOptionValue* pairs)
{
    Pairs sorted(pairs, pairs + count);
    for (size_t i = 1; i < sorted.size(); ++i)
        for (size_t j = i; j > 0 && sorted[j - 1].option > sorted[j].option; --j)
            std::swap(sorted[j - 1], sorted[j]);
    return sorted;
}

// Both sorted; where both hold an option, `b` wins.
Pairs merge(const Pairs& a, const Pairs& b)
{
    Pairs out;
    size_t i = 0, j = 0;
    // With a = {1:5, 3:7} and b = {3:9, 4:2} the loop emits 1:5, then 3:9 while stepping past 3:7;
    // the tail copy adds 4:2.
    while (i < a.size() && j < b.size()) {
        if (a[i].option < b[j].option)
            out.push_back(a[i++]);
        else if (b[j].option < a[i].option)
            out.push_back(b[j++]);
        else {
            out.push_back(b[j++]);
            ++i;
        }
    }
    out.insert(out.end(), a.begin() + i, a.end());
    out.insert(out.end(), b.begin() + j, b.end());
    return out;
}

// Keeps the pairs of `a` whose option is absent from `removed`, whose values are ignored. Both
// must be sorted: {1:5, 3:7, 4:2} without option 3 gives {1:5, 4:2}.
Pairs difference(const Pairs& a, const Pairs& removed)
{
    Pairs out;
    size_t i = 0, j = 0;
    while (i < a.size() && j < removed.size()) {
        if (a[i].option < removed[j].option)
            out.push_back(a[i++]);
        else if (removed[j].option < a[i].option)
            ++j;
        else {
            ++i;
            ++j;
        }
    }
    out.insert(out.end(), a.begin() + i, a.end());
    return out;
}

// The key is the raw bytes, so pairs must arrive sorted, or one set in two orders would get two
// ids.
uint32_t intern(Pairs pairs)
{
    std::string key(pairBytes(pairs));
    if (const auto it = state.configIds.find(key); it != state.configIds.end())
        return it->second;
    // The index the new entry is about to take in both configs and defines.
    const auto id = static_cast<uint32_t>(state.configs.size());
    std::string text;
    for (const KRXShaderOptionValue& pair : pairs)
        text += "#define " + state.optionNames[pair.option] + " " + std::to_string(pair.value) + "\n";
    state.configIds.emplace(std::move(key), id);
    state.configs.push_back(std::move(pairs));
    state.defines.push_back(std::move(text));
    return id;
}

uint32_t setOptions(uint32_t config, uint32_t count, const KRXShaderOptionValue* pairs)
{
    if (count == 0)
        return config;
    Pairs sorted = sortedCopy(count, pairs);
    return intern(config ? merge(state.configs[config], sorted) : std::move(sorted));
}

uint32_t removeOptions(uint32_t config, uint32_t count, const KRXShaderOptionValue* pairs)
{
    if (config == 0)
        return 0;
    if (count == 0)
        return config;
    return intern(difference(state.configs[config], sortedCopy(count, pairs)));
}

uint32_t setOption(uint32_t config, const char* name, int32_t value)
{
    const KRXShaderOptionValue pair{getOptionId(name), value};
    return setOptions(config, 1, &pair);
}

uint32_t removeOption(uint32_t config, const char* name)
{
    // Removal looks only at the option id, so the value 0 is a filler. A name not seen before
    // still takes an id here.
    const KRXShaderOptionValue pair{getOptionId(name), 0};
    return removeOptions(config, 1, &pair);
}

// Returns 1 when the option is set, otherwise 0 with *value untouched. A null `value` just asks
// whether it is set.
uint32_t getOptionValue(uint32_t config, uint32_t option, int32_t* value)
{
    if (config == 0)
        return 0;
    for (const KRXShaderOptionValue& pair : state.configs[config]) {
        if (pair.option == option) {
            if (value)
                *value = pair.value;
            return 1;
        }
    }
    return 0;
}

uint32_t combine(uint32_t first, uint32_t second)
{
    if (first == 0)
        return second;
    if (second == 0)
        return first;
    // Order is part of the key because `second` wins on shared options: combine(1, 2) looks up
    // 0x100000002, combine(2, 1) looks up 0x200000001.
    const uint64_t key = uint64_t(first) << 32 | second;
    if (const auto it = state.combinations.find(key); it != state.combinations.end())
        return it->second;
    const uint32_t id = intern(merge(state.configs[first], state.configs[second]));
    state.combinations.emplace(key, id);
    return id;
}

const char* getDefines(uint32_t config)
{
    return state.defines[config].c_str();
}

const IKRXShaderConfig configTable = {getOptionId,    setOptions, removeOptions, setOption,
                                      removeOption,   getOptionValue, combine,   getDefines};

} // namespace

const IKRXShaderConfig& shaderConfigTable()
{
    return configTable;
}

void bindShaderConfigs(IKRXHasher* hasher)
{
    configHasher = hasher;
}

// Configuration ids, option ids and define texts handed out earlier become invalid; the bound
// hasher stays.
void resetShaderConfigs()
{
    state = ShaderConfigs{};
}

} // namespace Zelk::KRX
