// What the shell needs of battle rendering: start-up resets and the releases of shutdown, each
// declared by its module.
#pragma once
#include <cstdint>

#include "render/fx_effect.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_overlay.h"
#include "render/spr_bank.h"
#include "render/spr_vehicle.h"
#include "render/view_display.h"
