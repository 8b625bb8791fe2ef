// The Nimbrel debug settings record, its members from the shared members file.
#ifndef DEBUG_SETTINGS_H
#define DEBUG_SETTINGS_H

struct DebugSettings {
#include "nimbrel/nimbrel_debug_settings_members.h"
};

#endif
