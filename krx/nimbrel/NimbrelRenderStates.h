#pragma once
// The render-state vocabulary shared by effect descriptions and the Vulkan pipeline state: the
// 119 state keys with their uids, value kinds and value names, in one table, and the four
// readers that turn a TOML value of a pass's `states` table into a state setting.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <toml++/impl/forward_declarations.h>

#include "krx/services/Logger.h"
#include "krx/states/RenderState.h"

// A state read from an effect description is the engine's render-state record.
using KRXNimbrelStateValue = KRXRenderState;

enum KRXNimbrelRenderState : uint32_t {
    KRXNimbrelRenderState_PrimitiveTopology = 0,
    KRXNimbrelRenderState_RT0_BlendEnable = 38,
    KRXNimbrelRenderState_RaytracingRecursionDepth = 102,
    KRXNimbrelRenderState_SpecializationConstant0 = 103,
    KRXNimbrelRenderState_LineWidth = 119, // known to the engine, no key in effect descriptions
    KRXNimbrelRenderState_Count = KRX_RENDER_STATE_COUNT,
};

enum class KRXNimbrelStateKind : uint8_t { Bool, Int, Float, Enum };

// An enumerated value's name and number.
struct KRXNimbrelValueName {
    std::string_view name;
    int32_t number;
};

// Reads `key` of `states` into `setting`; 0 when read, -3 (with one error line) when not. The
// uid is written first in every case.
using KRXNimbrelStateReader = int32_t (*)(KRXNimbrelStateValue* setting, const toml::table& states,
                                          std::string_view key, uint32_t uid,
                                          std::span<const KRXNimbrelValueName> valueNames, const IKRXLogger* logger);

struct KRXNimbrelRenderStateInfo {
    uint32_t uid;
    KRXNimbrelStateKind kind;
    KRXNimbrelStateReader reader;
    std::span<const KRXNimbrelValueName> valueNames; // empty for the states that are not enumerated
};

namespace KRXNimbrelRenderStates {

int32_t readBoolState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                      std::span<const KRXNimbrelValueName> valueNames, const IKRXLogger* logger);
int32_t readIntState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                     std::span<const KRXNimbrelValueName> valueNames, const IKRXLogger* logger);
int32_t readFloatState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                       std::span<const KRXNimbrelValueName> valueNames, const IKRXLogger* logger);
int32_t readEnumState(KRXNimbrelStateValue* setting, const toml::table& states, std::string_view key, uint32_t uid,
                      std::span<const KRXNimbrelValueName> valueNames, const IKRXLogger* logger);

// The state of a key (exact, case-sensitive), or null for a key that is not a render state.
const KRXNimbrelRenderStateInfo* findRenderState(std::string_view key);

// The key of a uid (empty for the line width and for numbers past it).
std::string_view renderStateKey(uint32_t uid);

// The state of a uid, or null past the last one; the line width has a record without a reader.
const KRXNimbrelRenderStateInfo* renderStateInfo(uint32_t uid);

} // namespace KRXNimbrelRenderStates
