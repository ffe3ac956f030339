// Weak stand-ins of operations other battle modules own; see sim_calls.h.
#include "sim/sim_calls.h"

#include <cstdio>
#include <string>

#include "ai/ai.h"
#include "battleui/battleui.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "map/los.h"
#include "map/map.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "sim/sol_exposure.h"
#include "sim/team_position.h"
#include "sim/veh.h"

#define QV5_STANDIN __attribute__((weak))



QV5_STANDIN void fort_RevealSpotted(FortificationList*) {}
QV5_STANDIN FortificationList* fort_NewSideList(uint8_t) { return nullptr; }
QV5_STANDIN void fort_PlaceAtDeployment(FortificationList*) {}



// No smoke test until its owner's module exists.
QV5_STANDIN void sim_NotifyBlockSuppression(int16_t, uint8_t) {}

// Without the network layer there is no peer to send to (a single machine sends nothing either).
QV5_STANDIN void net_SendTeamDelta(TeamInstance*) {}
QV5_STANDIN void net_SendTeamState(TeamInstance*) {}
QV5_STANDIN void net_SendVehicleState(VehicleInstance*) {}
QV5_STANDIN void net_RegisterNewTeam(TeamInstance*) {}
QV5_STANDIN void net_SendMessage(TeamInstance*, const char*, int32_t) {}
QV5_STANDIN void net_SendSoldier(SoldierInstance*) {}
QV5_STANDIN void net_SendSoldierAction(int16_t, uint8_t, int32_t, int32_t) {}
QV5_STANDIN void net_SendSoldierHealth(SoldierInstance*, int32_t, int32_t, int32_t) {}
QV5_STANDIN void net_SendVehicleStateChange(VehicleInstance*, int32_t, uint8_t, int32_t) {}
QV5_STANDIN void net_SendMapEffect(int32_t) {}
QV5_STANDIN void net_SendWeapon(WeaponInstance*) {}
QV5_STANDIN void net_SendVictoryLocation(uint8_t, int32_t, int32_t) {}
QV5_STANDIN void net_SendEndTime(int32_t) {}

// Without the weapon sound table no weapon makes a sound.
QV5_STANDIN int32_t wpn_FireSound(int32_t) { return -1; }
