/*
 * Turns the TOML text of an effect into a KRXNimbrelEffectDesc, and supplies the name hashes and
 * the option matching that go with it. parseEffectDesc cuts and checks the text, then walks the
 * techniques, their passes and each pass's options, stages and states, before the properties and
 * semantics. Automatic semantics need the explicit ones in place, and shader sources are filled
 * once all stages have left their `ref` names in desc.shaderSources. After the techniques are
 * found, a failed step does not stop the later ones, so one run can report several problems; the
 * caller then gets false and a partly filled description.
 */
#include "krx/nimbrel/NimbrelEffectDescParser.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelServices.h"
#include "krx/nimbrel/NimbrelTomlCharacters.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

// The TOML library's error text fits the 1024-byte buffer the format gives it.
constexpr size_t tomlErrorTextLimit = 1023;

// Stage keys of a pass with their bits, in the order stages are listed.
constexpr std::pair<const char*, KRXNimbrelShaderStageBit> stageKeys[] = {
    {"vs", KRXNimbrelShaderStage_VS}, {"hs", KRXNimbrelShaderStage_HS}, {"ds", KRXNimbrelShaderStage_DS},
    {"gs", KRXNimbrelShaderStage_GS}, {"ps", KRXNimbrelShaderStage_PS}, {"cs", KRXNimbrelShaderStage_CS},
    {"ts", KRXNimbrelShaderStage_TS}, {"ms", KRXNimbrelShaderStage_MS}};

// Names are compared exactly, so "GLSL" in capitals is unknown. An unknown name is logged, and the
// stage keeps its default language, GLSL, without failing.
constexpr std::pair<std::string_view, KRXNimbrelShadingLanguage> shadingLanguages[] = {
    {"glsl", KRXNimbrelShadingLanguage_GLSL},
    {"slang", KRXNimbrelShadingLanguage_Slang},
    {"spirv", KRXNimbrelShadingLanguage_SPIRV}};

// Uids 38 to 45: the eight blend states of render target 0; each further target adds 8.
constexpr uint32_t firstTargetState = KRXNimbrelRenderState_RT0_BlendEnable;
constexpr uint32_t statesPerTarget = 8;

const IKRXLogger* parserLogger()
{
    return services().logger;
}

// The plain key = value entries of a table in document order. toml++ keeps keys sorted, so the
// order is recovered from the keys' source positions; nested tables and arrays do not count.
std::vector<std::pair<const toml::key*, const toml::node*>> documentEntries(const toml::table& table)
{
    // The pairs point into `table`, so they are usable only while the parsed document lives.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, node] : table)
        if (!node.is_table() && !node.is_array())
            entries.emplace_back(&key, &node);
    // Positions compare by line, then by column, so two keys of an inline table on one line also
    // keep their written order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.first->source().begin < b.first->source().begin;
    });
    return entries;
}

// A value of another type counts as absent: `tag = 5` gives no string, as no conversion is made.
std::optional<std::string> stringOf(const toml::table& table, std::string_view key)
{
    if (const auto* value = table.get_as<std::string>(key))
        return value->get();
    return std::nullopt;
}

// Only a TOML boolean counts; an absent key, the integer 1 and the string "true" all give false.
bool isTrue(const toml::table& table, std::string_view key)
{
    return table[key].value_exact<bool>().value_or(false);
}

std::string tomlErrorText(const toml::parse_error& error)
{
    std::string text = fmt::format("{} (line {}, column {})", error.description(), error.source().begin.line,
                                   error.source().begin.column);
    // Cuts by bytes but keeps characters whole. If a three-byte character fills bytes 1022 to
    // 1024, the byte at 1023 is a continuation byte, so `end` steps back to 1022, the lead byte,
    // and the resize drops the whole character.
    if (text.size() > tomlErrorTextLimit) {
        size_t end = tomlErrorTextLimit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end; // never inside a UTF-8 sequence
        text.resize(end);
    }
    return text;
}

// Appends the options of the table `key` in document order. False means an absent table or a value
// that is not an integer; parsePass ignores the result, since a pass need not have options, so
// neither case fails the pass.
bool parseShaderOptions(std::vector<KRXNimbrelShaderOption>& options, const toml::table& pass, std::string_view key)
{
    const toml::table* table = pass.get_as<toml::table>(key);
    if (!table)
        return false;
    bool good = true;
    for (const auto& [name, node] : documentEntries(*table)) {
        const std::optional<int64_t> value = node->value_exact<int64_t>();
        if (!value) {
            logError(parserLogger(), loaderCategory, "Error while parsing key {0}, not a valid integer.", name->str());
            good = false;
        }
        // An entry without an integer value is still appended, with value 0, so the list keeps one
        // record for each plain key.
        options.push_back({std::string(name->str()), static_cast<int32_t>(value.value_or(0))});
    }
    return good;
}

// Adds a stage only if its table has a string `ref` or `source`. False just means that nothing was
// added, which is the normal case for stages a pass does not use, so parsePass ignores it.
bool parseShaderStage(KRXNimbrelPassDesc& pass, KRXNimbrelEffectDesc& desc, const toml::table& passTable,
                      KRXNimbrelShaderStageBit bit, const char* key)
{
    const toml::table* table = passTable.get_as<toml::table>(key);
    if (!table)
        return false;
    std::optional<std::string> ref = stringOf(*table, "ref");
    std::optional<std::string> source = stringOf(*table, "source");
    if (!ref && !source)
        return false;
    KRXNimbrelShaderStageDesc stage;
    stage.stage = bit;
    if (const std::optional<std::string> language = stringOf(*table, "language")) {
        const auto found = std::find_if(std::begin(shadingLanguages), std::end(shadingLanguages),
                                        [&](const auto& entry) { return entry.first == *language; });
        if (found != std::end(shadingLanguages))
            stage.language = found->second;
        else
            logError(parserLogger(), loaderCategory, "Unknown shading language: {0}.", *language);
    }
    if (source)
        stage.source = std::move(*source);
    if (ref) {
        // Only reserves the name, with an empty text; resolveShaderSources fills it in later.
        // Stages that share a `ref` share this one entry. The key is copied here, so this has to
        // come before the string is moved into the stage.
        desc.shaderSources.try_emplace(*ref);
        stage.ref = std::move(*ref);
    }
    stage.entryPoint = "main";
    pass.stages.push_back(std::move(stage));
    // The mask must follow the list of stages, because parsePassStates reads it to tell a
    // compute-only pass.
    pass.stageMask |= bit;
    return true;
}

// Copies the states set for render target 0 to the seven further targets. The uid in `target`
// grows by 8 each round, so a state with uid 38 is appended as 46, 54 and so on up to 94. The
// copies come from a separate list, because appending to `states` while walking it could
// invalidate the loop's iterators.
void replicateRenderTargetStates(std::vector<KRXNimbrelStateValue>& states)
{
    std::vector<KRXNimbrelStateValue> target;
    for (const KRXNimbrelStateValue& state : states)
        if (state.uid >= firstTargetState && state.uid < firstTargetState + statesPerTarget)
            target.push_back(state);
    states.reserve(states.size() + 7 * target.size());
    for (int copy = 0; copy < 7; ++copy) {
        for (KRXNimbrelStateValue& state : target) {
            state.uid += statesPerTarget;
            states.push_back(state);
        }
    }
}

bool parsePassStates(KRXNimbrelPassDesc& pass, const toml::table& passTable)
{
    const toml::table* states = passTable.get_as<toml::table>("states");
    if (!states) {
        // A pass may omit the table if its only stage is compute or if it inherited states. The
        // mask is compared as a whole: 32 passes, while compute with a pixel stage gives 48 and
        // still needs states. This is why the stages and the inheritance are handled before this
        // call.
        if (pass.stageMask == KRXNimbrelShaderStage_CS || !pass.states.empty())
            return true;
        logError(parserLogger(), loaderCategory, "Expected 'states' table not found in technique pass.");
        return false;
    }
    bool good = true;
    for (const auto& [key, node] : documentEntries(*states)) {
        const KRXNimbrelRenderStateInfo* info = KRXNimbrelRenderStates::findRenderState(key->str());
        if (!info) {
            logError(parserLogger(), loaderCategory, "Unknown render state: {0}.", key->str());
            good = false;
            continue;
        }
        KRXNimbrelStateValue setting{};
        // A value the reader turns down is left out, but unlike an unknown state name it does not
        // make the pass fail.
        if (info->reader(&setting, *states, key->str(), info->uid, info->valueNames, parserLogger()) != 0)
            continue;
        // A setting with the uid of an inherited state replaces its value in place, so the pass's
        // own value wins and the record keeps its position.
        const auto existing = std::find_if(pass.states.begin(), pass.states.end(),
                                           [&](const KRXNimbrelStateValue& state) { return state.uid == setting.uid; });
        if (existing != pass.states.end())
            existing->value = setting.value;
        else
            pass.states.push_back(setting);
    }
    // Runs last, so that the copies carry the final values of target 0, inherited ones and
    // overrides alike.
    if (isTrue(passTable, "replicateRenderTargetStates"))
        replicateRenderTargetStates(pass.states);
    return good;
}

// Fills one pass, with `previous` null for the first pass of a technique. An array element that is
// not a table gives a null `table` and fails without a message. Only that and the states decide
// the result; asking for inheritance on a first pass is logged, but parsing goes on.
bool parsePass(KRXNimbrelPassDesc& pass, KRXNimbrelEffectDesc& desc, const toml::table* table,
               const KRXNimbrelPassDesc* previous)
{
    if (!table)
        return false;
    // This assignment replaces the states parseTechnique may already have copied through
    // `inheritStatesFrom`, so inheriting from the previous pass takes precedence. The previous
    // pass is complete by now, its overrides and replicated targets included.
    if (isTrue(*table, "inheritStatesFromPrevious")) {
        if (!previous)
            logError(parserLogger(), loaderCategory,
                     "Error with inheritance asked on a first technique pass (nothing to inherit from).");
        else
            pass.states = previous->states;
    }
    parseShaderOptions(pass.enableIfOptions, *table, "enableIfOptions");
    parseShaderOptions(pass.shaderOptions, *table, "shaderOptions");
    for (const auto& [key, bit] : stageKeys)
        parseShaderStage(pass, desc, *table, bit, key);
    return parsePassStates(pass, *table);
}

// Reads the tag first, then sizes the passes, inherits states and only then parses each pass, so
// that a pass's own states are laid over the inherited ones. `technique` is itself an element of
// desc.techniques.
bool parseTechnique(KRXNimbrelTechniqueDesc& technique, KRXNimbrelEffectDesc& desc, const toml::table* table)
{
    if (!table)
        return false;
    if (std::optional<std::string> tag = stringOf(*table, "tag")) {
        technique.tag = std::move(*tag);
        technique.tagHash = hashString64(technique.tag.c_str());
    } else {
        technique.tagHash = 0;
    }
    const toml::array* passes = table->get_as<toml::array>("pass");
    if (!passes) {
        logError(parserLogger(), loaderCategory, "Missing pass attribute.");
        return false;
    }
    // Sized once, before the pass counts are compared and before pointers to previous passes are
    // taken; growing the vector during the loop would leave those pointers dangling.
    technique.passes.resize(passes->size());
    if (const std::optional<std::string> from = stringOf(*table, "inheritStatesFrom")) {
        const uint64_t hash = hashString64(from->c_str());
        // Techniques are parsed in order, and later ones still have tagHash 0, so a technique can
        // inherit only from those before it. If several share the tag, the first is used; if none
        // is found, the technique goes on without inherited states and without a message.
        const auto found = std::find_if(desc.techniques.begin(), desc.techniques.end(),
                                        [&](const KRXNimbrelTechniqueDesc& other) { return other.tagHash == hash; });
        if (found != desc.techniques.end()) {
            // States are handed over pass by pass, so the counts must agree: 2 passes against 3
            // fails the technique before any of its passes is parsed.
            if (found->passes.size() != technique.passes.size()) {
                logError(parserLogger(), loaderCategory,
                         "Mismatch pass counts in inheritance from {0} to {1} ({2} vs {3}).", found->tag,
                         technique.tag, static_cast<uint32_t>(found->passes.size()),
                         static_cast<uint32_t>(technique.passes.size()));
                return false;
            }
            // The search can find the technique itself, whose tag is already set; there is nothing
            // to copy then.
            if (&*found != &technique)
                for (size_t i = 0; i < technique.passes.size(); ++i)
                    technique.passes[i].states = found->passes[i].states;
        }
    }
    // The call stands to the right of &=, which does not short-circuit, so later passes are parsed
    // and report their errors even after one has failed.
    bool good = true;
    for (size_t i = 0; i < technique.passes.size(); ++i)
        good &= parsePass(technique.passes[i], desc, (*passes)[i].as_table(),
                          i == 0 ? nullptr : &technique.passes[i - 1]);
    return good;
}

// Visits the tables of the top-level array `key` that have a string `name`; any other element
// makes the result false, without a message.
template <typename Visit>
bool visitNamedTables(const toml::table& document, std::string_view key, Visit&& visit)
{
    // The list is optional: an absent key, or one that is not an array, counts as success with
    // nothing to visit.
    const toml::array* array = document.get_as<toml::array>(key);
    if (!array)
        return true;
    bool good = true;
    for (const toml::node& element : *array) {
        const toml::table* table = element.as_table();
        std::optional<std::string> name = table ? stringOf(*table, "name") : std::nullopt;
        if (name)
            visit(*table, std::move(*name));
        else
            good = false;
    }
    return good;
}

// A property without a known `type` adds nothing.
bool parseProperties(KRXNimbrelEffectDesc& desc, const toml::table& document)
{
    return visitNamedTables(document, "properties", [&](const toml::table& table, std::string name) {
        const std::optional<std::string> type = stringOf(table, "type");
        if (const auto known = type ? KRXNimbrelParameterTypes::findParameterType(*type) : std::nullopt)
            desc.properties.push_back({std::move(name), *known});
    });
}

// A semantic without `semantic` adds nothing.
bool parseSemantics(KRXNimbrelEffectDesc& desc, const toml::table& document)
{
    return visitNamedTables(document, "semantics", [&](const toml::table& table, const std::string& name) {
        if (const std::optional<std::string> semantic = stringOf(table, "semantic"))
            desc.semantics.push_back({hashString64(name.c_str()), hashString64(semantic->c_str())});
    });
}

// Picks the well-known name for a property that has no explicit semantic. Property types other
// than buffer, texture and sampler are all treated as constants.
uint32_t automaticSemantic(int32_t type)
{
    switch (type) {
    case KRXNimbrelParameter_Buffer: return KRXNimbrelWellKnown_auto_MaterialBuffer;
    case KRXNimbrelParameter_Texture: return KRXNimbrelWellKnown_auto_MaterialTexture;
    case KRXNimbrelParameter_Sampler: return KRXNimbrelWellKnown_auto_MaterialSampler;
    default: return KRXNimbrelWellKnown_auto_MaterialConstant;
    }
}

// Gives each property without an explicit semantic an automatic one, so it must run after
// parseSemantics. A Sampler property with no entry gets the hash of its name paired with that of
// "auto_MaterialSampler". The search also sees entries added in this loop, so a property name
// listed twice gets one automatic entry.
void addAutomaticSemantics(KRXNimbrelEffectDesc& desc)
{
    for (const KRXNimbrelPropertyDesc& property : desc.properties) {
        const uint64_t nameHash = hashString64(property.name.c_str());
        const bool bound = std::any_of(desc.semantics.begin(), desc.semantics.end(),
                                       [&](const KRXNimbrelSemanticDesc& entry) { return entry.nameHash == nameHash; });
        if (!bound)
            desc.semantics.push_back(
                {nameHash, wellKnownNameHash(services().hasher, automaticSemantic(property.type))});
    }
}

// Fills in the texts for the names the stages reserved. Only strings at the top level of the
// document are searched; each missing one is logged and makes the result false, while the rest are
// still filled.
bool resolveShaderSources(KRXNimbrelEffectDesc& desc, const toml::table& document)
{
    // By name, so that the messages come in one order whatever the map's.
    std::vector<std::pair<const std::string, std::string>*> sources;
    // Pointers to the map's elements stay valid here, as the loop below changes only the texts and
    // adds or removes no names.
    for (auto& entry : desc.shaderSources)
        sources.push_back(&entry);
    std::sort(sources.begin(), sources.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    bool good = true;
    for (auto* entry : sources) {
        if (std::optional<std::string> text = stringOf(document, entry->first)) {
            entry->second = std::move(*text);
        } else {
            logError(parserLogger(), loaderCategory, "Shader source {0} not found.", entry->first);
            good = false;
        }
    }
    return good;
}

} // namespace

// Expects a fresh `desc`, since properties, semantics and sources are added to what it holds.
// After false it may be partly filled, which is why the callers parse into a local and drop it on
// failure. `source` is used only in the message about a misplaced character.
bool parseEffectDesc(KRXNimbrelEffectDesc& desc, std::string_view text, std::string_view source)
{
    // File loading counts its terminating NUL in the view, so it is cut off here. Without a NUL,
    // find gives npos and the text stays whole.
    text = text.substr(0, text.find('\0'));
    if (const std::optional<TomlCharacterFault> fault = findCharacterOutsideStrings(text)) {
        logError(parserLogger(), loaderCategory, "{0}: line {1}, column {2}: U+{3:04X} may stand only in a string or a comment",
                 source, fault->line, fault->column, fault->codePoint);
        return false;
    }
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        logError(parserLogger(), loaderCategory, "Error parsing toml:\n{0}", tomlErrorText(error));
        return false;
    }
    bool good = true;
    if (const toml::array* techniques = document.get_as<toml::array>("technique")) {
        // Sized up front because parseTechnique holds a reference to one element while it searches
        // the others; adding elements one by one could move them.
        desc.techniques.resize(techniques->size());
        for (size_t i = 0; i < techniques->size(); ++i)
            good &= parseTechnique(desc.techniques[i], desc, (*techniques)[i].as_table());
    } else if (const toml::table* technique = document.get_as<toml::table>("technique")) {
        // A single [technique] table is accepted as a list of one, besides the [[technique]] array
        // form.
        desc.techniques.resize(1);
        good = parseTechnique(desc.techniques[0], desc, technique);
    } else {
        logError(parserLogger(), loaderCategory, "Missing technique attribute.");
        return false;
    }
    good &= parseProperties(desc, document);
    good &= parseSemantics(desc, document);
    addAutomaticSemantics(desc);
    good &= resolveShaderSources(desc, document);
    return good;
}

// Returns the hash of the name at `index`, computed once and then cached for the life of the
// process. An index out of range gives 0, and so does a call without a usable hasher before the
// cache is filled; a later call with one fills it.
uint64_t wellKnownNameHash(const IKRXHasher* hasher, uint32_t index)
{
    // The index picks the name by position, so this order must match the KRXNimbrelWellKnown
    // values, and a name added to one must be added to the other.
    static constexpr const char* names[KRXNimbrelWellKnown_Count] = {
        "auto_MaterialBuffer",
        "auto_MaterialConstant",
        "auto_MaterialSampler",
        "auto_MaterialTexture",
        "OIT",
        "Opaque",
        "OpaqueLocalLight",
        "PostProcess",
        "ScreenSpaceSubsurfaceScattering",
        "ScreenSpaceSubsurfaceScatteringLocalLight",
        "ShadowMap",
        "TransparencyPostpass",
        "TransparentBack",
        "TransparentBackLocalLight",
        "TransparentFront",
        "TransparentFrontLocalLight",
        "Voxelize",
        "ZPrepass"};
    // Two threads may fill the cache at once; both store the same values.
    static std::atomic<uint64_t> hashes[KRXNimbrelWellKnown_Count];
    if (index >= KRXNimbrelWellKnown_Count)
        return 0;
    if (hashes[0].load(std::memory_order_acquire) == 0 && hasher && hasher->hashString64) {
        // Slot 0 doubles as the ready mark and is therefore written last, by counting down. A
        // thread that reads a non-zero slot 0 with acquire also sees all the other slots filled;
        // counting up would let it return a 0 from a slot not yet written.
        for (uint32_t i = KRXNimbrelWellKnown_Count; i-- > 0;)
            hashes[i].store(hasher->hashString64(names[i]), std::memory_order_release);
    }
    return hashes[index].load(std::memory_order_acquire);
}

namespace {

// True if every option has the wanted value in `config`; an empty list matches. `value` starts at
// 0, so without a usable shader config a lenient match accepts options that want 0 and rejects
// those that want 1, while a strict match rejects both because `held` is 0.
bool matchOptions(const IKRXShaderConfig* shaderConfig, std::span<const KRXNimbrelShaderOption> options,
                  uint32_t config, bool strict)
{
    const bool canAsk = shaderConfig && shaderConfig->getOptionId && shaderConfig->getOptionValue;
    for (const KRXNimbrelShaderOption& option : options) {
        int32_t value = 0;
        const uint32_t held =
            canAsk ? shaderConfig->getOptionValue(config, shaderConfig->getOptionId(option.name.c_str()), &value) : 0;
        if ((strict && held != 1) || value != option.value)
            return false;
    }
    return true;
}

} // namespace

// The lenient form: whether the configuration holds the option is not checked, only the value is
// compared.
bool matchShaderOptions(const IKRXShaderConfig* shaderConfig, std::span<const KRXNimbrelShaderOption> options,
                        uint32_t config)
{
    return matchOptions(shaderConfig, options, config, false);
}

// The strict form: getOptionValue must also return 1 for each option, so a wanted value of 0 is
// not met by an option the configuration lacks.
bool matchShaderOptionsStrict(const IKRXShaderConfig* shaderConfig,
                              std::span<const KRXNimbrelShaderOption> options, uint32_t config)
{
    return matchOptions(shaderConfig, options, config, true);
}

} // namespace KRXNimbrelEffectDescLoaderModule
