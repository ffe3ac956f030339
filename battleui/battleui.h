// What the shell needs of the battle interface: order queues, targeting, scroll and chat keys,
// the panels, the message log and lines, the lessons, the per-frame interface steps and the
// toggles behind the menu commands.
#pragma once
#include <cstdint>

#include "battleui/log.h"
#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/tut.h"
#include "battleui/ui_info.h"
#include "battleui/ui_lines.h"
#include "battleui/ui_panel.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_view.h"
