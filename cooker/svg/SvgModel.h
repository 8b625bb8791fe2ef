#pragma once

// The SVG document model in one include: value types, job records, styles, paints,
// gradients, geometric objects, the context and the command-list interface.
#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgGeometric.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgJob.h"
#include "cooker/svg/SvgPaint.h"
#include "cooker/svg/SvgStyle.h"
#include "cooker/svg/SvgTypes.h"
