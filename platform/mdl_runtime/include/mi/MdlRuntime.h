#pragma once
// Everything a caller of the MDL runtime includes.

#include "mi/BaseInterface.h"
#include "mi/DataTypes.h"
#include "mi/MdlModel.h"
#include "mi/Runtime.h"
#include "mi/MdlElements.h"
#include "mi/Images.h"
#include "mi/Compiled.h"
#include "mi/DistillTargets.h"
#include "mi/Utilities.h"
