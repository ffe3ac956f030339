// A small battle of instance arrays for the network tests and the two-process peer: the server's
// units, a tick of seeded changes reported through the simulation's network forwards, and the
// images of every unit that both machines must agree on.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/db.h"
#include "net/net_delta.h"
#include "net/net_msg.h"
#include "net/net.h"

namespace smallbattle {
using Bytes = std::vector<uint8_t>;

// Side 0: two soldiers and a vehicle, side 1: three soldiers; three team slots a side, one team
// each in use; a pool of three weapons.
inline void Build() {
  for (int side = 0; side < 2; ++side) {
    g_units.soldiers[side].assign(side == 0 ? 2 : 3, SoldierInstance{});
    g_units.teams[side].assign(3, TeamInstance{});
    g_units.teamCount[side] = 1;
    g_units.vehicles[side].assign(side == 0 ? 1 : 0, VehicleInstance{});
    for (size_t i = 0; i < g_units.soldiers[side].size(); ++i) {
      SoldierInstance& s = g_units.soldiers[side][i];
      s.index = int16_t(i);
      s.side = uint8_t(side);
      s.team = 0;
      s.state = 0;
      s.health = 0;
      std::snprintf(s.body.name, sizeof s.body.name, "Soldier %d%d", side, int(i % 1000));
    }
    for (size_t i = 0; i < g_units.teams[side].size(); ++i) {
      g_units.teams[side][i].index = int16_t(i);
      g_units.teams[side][i].side = uint8_t(side);
    }
  }
  g_units.teams[0][0].body.vehicle = 0;
  g_units.vehicles[0][0].team = 0;
  g_units.weapons.assign(3, WeaponInstance{});
  for (int i = 0; i < 3; ++i) g_units.weapons[size_t(i)].index = int16_t(i);
}

inline void Clear() {
  for (int side = 0; side < 2; ++side) {
    g_units.soldiers[side].clear();
    g_units.teams[side].clear();
    g_units.vehicles[side].clear();
    g_units.teamCount[side] = 0;
  }
  g_units.weapons.clear();
}

// Four seeded changes, each reported as the simulation reports it.
inline void Tick(uint32_t& seed) {
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int change = 0; change < 4; ++change) {
    const uint8_t side = uint8_t(next(2));
    switch (next(5)) {
      case 0: {
        SoldierInstance& s = g_units.soldiers[side][next(uint32_t(g_units.soldiers[side].size()))];
        s.tile = int16_t(next(900));
        s.health = int32_t(next(4));
        s.slots[next(2)].code = int32_t(next(22));
        s.stance = uint8_t(next(3));
        if (next(10) == 0) std::snprintf(s.body.name, sizeof s.body.name, "Renamed %u", next(100));
        net_SendSoldierState(&s);
        break;
      }
      case 1: {
        TeamInstance& t = g_units.teams[side][next(uint32_t(g_units.teamCount[side]))];
        t.tile = int16_t(next(900));
        t.facing = uint8_t(next(8));
        t.morale = int32_t(next(512));
        t.body.members[next(10)] = int16_t(int32_t(next(3)) - 1);
        net_SendTeamState(&t);
        break;
      }
      case 2: {
        VehicleInstance& v = g_units.vehicles[0][0];
        v.tile = int16_t(next(900));
        v.mounts[1].direction = int16_t(next(128));
        if (next(4) == 0) v.crew[next(7)] = int16_t(int32_t(next(2)) - 1);
        if (next(4) == 0) v.mounts[0].stock[next(3)][next(5)] = int16_t(next(40));
        net_SendVehicleState(&v);
        break;
      }
      case 3: {
        WeaponInstance& w = g_units.weapons[next(3)];
        w.ammoInClip = int16_t(next(30));
        w.flags = next(16) << 1;
        net_SendWeapon(&w);
        break;
      }
      default:
        if (g_units.teamCount[1] < 3 && next(20) == 0) {
          g_units.teamCount[1] += 1;
          net_RegisterNewTeam(&g_units.teams[1][size_t(g_units.teamCount[1] - 1)]);
        }
        break;
    }
  }
}

// What a machine holds of every unit: the carried fields of the full images, one image per unit,
// and the team counts. Marker colours are left out (the client keeps them as 16-bit colours), and
// so are the vehicles' ammunition racks, which travel only with a full vehicle image (a change of
// crew or weapons, the deployment, the periodic update of the teams the client looks at).
inline std::vector<Bytes> UnitImages() {
  std::vector<Bytes> all;
  uint8_t image[kTeamImageBytes];
  for (int side = 0; side < 2; ++side) {
    for (const SoldierInstance& s : g_units.soldiers[side]) {
      net_WriteSoldierImage(s, 255, image);
      image[126] = image[127] = 0;
      all.emplace_back(image, image + kSoldierImageBytes);
    }
    for (int32_t t = 0; t < g_units.teamCount[side] && size_t(t) < g_units.teams[side].size(); ++t) {
      net_WriteTeamImage(g_units.teams[side][size_t(t)], image);
      image[160] = image[161] = 0;
      all.emplace_back(image, image + kTeamImageBytes);
    }
    for (const VehicleInstance& v : g_units.vehicles[side]) {
      net_WriteVehicleImage(v, image);
      for (int mount = 0; mount < 2; ++mount) std::memset(image + 26 + 40 * mount + 6, 0, 30);
      all.emplace_back(image, image + kVehicleImageBytes);
    }
    all.push_back(Bytes{uint8_t(g_units.teamCount[side])});
  }
  for (const WeaponInstance& w : g_units.weapons) {
    net_WriteWeaponImage(w, image);
    all.emplace_back(image, image + kWeaponImageBytes);
  }
  return all;
}

inline uint64_t Digest() {
  uint64_t h = 1469598103934665603ull;
  for (const Bytes& b : UnitImages())
    for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}
}  // namespace smallbattle
