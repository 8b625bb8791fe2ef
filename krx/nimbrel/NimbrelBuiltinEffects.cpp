/*
 * Answers lookups of embedded effect descriptions by exact name from one sorted map, filled on
 * first use from the embedded text array. Keys and values are views, so the table copies no text.
 */
#include "krx/nimbrel/NimbrelBuiltinEffects.h"

#include <map>

#include "krx/nimbrel/NimbrelEmbeddedText.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

using BuiltinEffectTable = std::map<std::string_view, std::string_view, std::less<>>;

// Built once, under the thread-safe initialisation of function-local statics.
const BuiltinEffectTable& builtinEffectDescs()
{
    static const BuiltinEffectTable table = [] {
        BuiltinEffectTable entries;
        for (uint64_t i = 0; i < krxNimbrelBuiltinEffectTextsCount; ++i) {
            const KRXEmbeddedText& text = krxNimbrelBuiltinEffectTexts[i];
            // With a repeated key the first entry stays, since emplace does not overwrite.
            entries.emplace(text.key, std::string_view(text.text, text.length));
        }
        return entries;
    }();
    return table;
}

} // namespace

const std::string_view* findBuiltinEffectDesc(std::string_view name)
{
    const BuiltinEffectTable& table = builtinEffectDescs();
    const auto found = table.find(name);
    // The address stays valid because the table is static and not changed once built.
    return found == table.end() ? nullptr : &found->second;
}

std::vector<std::string_view> builtinEffectNames()
{
    std::vector<std::string_view> names;
    for (const auto& entry : builtinEffectDescs())
        names.push_back(entry.first);
    return names;
}

} // namespace KRXNimbrelEffectDescLoaderModule
