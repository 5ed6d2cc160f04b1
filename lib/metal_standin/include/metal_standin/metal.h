#pragma once

// Everything of the stand-in: the Foundation, libdispatch, IOKit, Metal and
// QuartzCore subsets in their C++ shape, and the stand-in's own controls.
#include "metal_standin/dispatch.h"
#include "metal_standin/foundation.h"
#include "metal_standin/iokit.h"
#include "metal_standin/mtl_commands.h"
#include "metal_standin/mtl_device.h"
#include "metal_standin/mtl_library.h"
#include "metal_standin/mtl_pipelines.h"
#include "metal_standin/mtl_resources.h"
#include "metal_standin/mtl_types.h"
#include "metal_standin/quartz.h"
#include "metal_standin/records.h"
#include "metal_standin/standin.h"
