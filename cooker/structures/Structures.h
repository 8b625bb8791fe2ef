#pragma once

// The whole family of intermediate structures.
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/CurveStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/structures/GradientStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "cooker/structures/PresetStruct.h"
#include "cooker/structures/ResourceStruct.h"
#include "cooker/structures/TypeCodes.h"
