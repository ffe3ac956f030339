// Soldier creation, name lists and careers; every draw comes from the deterministic generator.
#include "gen/ids.h"
#include "data/names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/db.h"
#include "data/instance.h"
#include "data/report.h"
#include "shell/file.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "data/game_sim.h"

// Builds a new soldier's body from rank, experience and morale levels, picks a name from a
// nation's text list, and after a battle turns the instance's tallies into career totals, awards
// and changed attributes. Creation ends in the name draw and returns its result. Names and
// attributes share one random sequence, so adding, dropping or reordering a draw changes what
// follows it. Used name positions are remembered across calls until they are cleared.
const int16_t AwardTable[5] = {50, 35, 23, 15, 10};

namespace {

// One byte per name position with one bit per nation, so position 12 can be taken for one nation
// yet free for another.
uint8_t g_usedNames[kNameMarks];

int32_t DrawLevel() {
  static const int32_t levels[7] = {1, 2, 2, 3, 3, 4, 5};
  return levels[rnd_Next() % 7];
}

// The attribute of a level, spread by a draw when asked (level 0 is never spread).
int32_t LevelAttribute(int32_t level, bool spread) {
  const int32_t v = level < -128 || level > 127 ? 511 : game_SimServices().bandValue(int8_t(level));
  // The draw is skipped without spread or at level 0, so the number of draws used depends on the
  // arguments.
  return spread && level != 0 ? COM_BlendValue(v, rnd_Next() % 100 - 50) : v;
}

}  // namespace

std::string db_NameListPath(uint8_t nation) {
  static const char* codes[kNations] = {"US", "RU", "BR", "FR", "PO", "GE", "IT", "JA"};
  if (nation >= kNations) return std::string();
  return data_DatabasePath(std::string(codes[nation]) + "Names.txt");
}

void db_ClearUsedNames() { std::memset(g_usedNames, 0, sizeof g_usedNames); }

int32_t db_PickSoldierName(uint8_t nation, SoldierBody& body) {
  std::snprintf(body.name, sizeof body.name, "%s", "Unknown");
  const std::string path = db_NameListPath(nation);
  return path.empty() ? 0 : db_PickNameFromList(path, nation, body);
}

int32_t db_PickNameFromList(const std::string& path, uint8_t nation, SoldierBody& body) {
  std::snprintf(body.name, sizeof body.name, "%s", "Unknown");
  if (nation >= kNations) return 0;
  std::FILE* f = file_OpenRetry(path.c_str(), "r");
  if (!f) return 0;
  char line[kNameListLine + 1];
  file_ReadLine(line, sizeof line, f);
  const long n = std::strtol(line, nullptr, 10);
  if (n <= 0) {
    file_CloseStream(f);
    return 0;
  }
  const int32_t count = int32_t(std::min<long>(n, 0x7fffffff));
  int32_t p = rnd_Next() % count + 1;
  if (p < kNameMarks) {
    // The second pick stands even if it is marked too, so a nearly used-up list can repeat names
    // but cannot loop. In a list longer than the marks the redraw may land past them, hence the
    // repeated range test below.
    if (g_usedNames[p] & (1u << nation)) p = rnd_Next() % count + 1;
    if (p < kNameMarks) g_usedNames[p] |= uint8_t(1u << nation);
  }
  line[0] = 0;
  for (int32_t read = 0; read < p; ++read) {
    if (file_ReadLine(line, sizeof line, f) == 0) {
      line[0] = 0;  // the end of the list
      break;
    }
    // A blank line ends the search as the end of the list does; both leave no text, so the name
    // stays "Unknown" and the error is reported.
    if (std::strcmp(line, "\n") == 0) break;
  }
  file_CloseStream(f);
  const size_t len = std::min<size_t>(std::strcspn(line, "\t\r\n"), kSoldierNameLength);
  if (len == 0) {
    data_FatalWithPath(kTextMapBad, path);
    return 0;
  }
  std::memcpy(body.name, line, len);
  body.name[len] = 0;
  return 1;
}

int32_t db_CreateSoldier(SoldierBody& b, uint8_t nation, int32_t kind, uint8_t type, int32_t r, int32_t x, int32_t m,
                         bool spread) {
  if (x < 0 || x > 5) x = DrawLevel();
  if (m < 0 || m > 5) m = DrawLevel();
  // With spread, a level of 0 or less gives rank 0 or 1, levels 1 to 4 add up to 2 (3 gives 3 to
  // 5), and higher ones add up to 1 with a cap of 9.
  int32_t rank;
  if (r <= 0)
    rank = spread ? rnd_Next() % 2 : 0;
  else if (r > 4)
    rank = spread ? std::min(r + rnd_Next() % 2, 9) : r;
  else
    rank = spread ? r + rnd_Next() % 3 : r;
  // g is the bonus blended into initiative, experience and morale, and doubled for leadership; in
  // the last case it follows rank, so rank 3 gives 30.
  int32_t g;
  if (kind == 1 || kind == 5)
    b.crewPosition = 2, g = 80;
  else if (kind == 3)
    b.crewPosition = 1, g = 45;
  else if (kind == 4)
    b.crewPosition = 3, g = 120;
  else
    b.crewPosition = 0, g = rank * 10;
  b.rank = uint8_t(std::clamp(rank, 0, 255));
  b.crewRole = kind;
  b.health = kHealthy;
  b.resultPoints = 0;
  b.soldierType = type;
  b.physical = COM_BlendValue(200 + rnd_Next() % 100, (x + m) * 20);
  b.initiative = COM_BlendValue(150 + rnd_Next() % 100, g + 25 * x + 20 * m);
  b.experience = LevelAttribute(x, spread);
  if (kind == 2) {
    const SoldierType* st = g_units.Soldier(type);
    b.experience = COM_BlendValue(b.experience, st && st->weapon[0] != -1 ? 50 : -20);
  }
  b.experience = COM_BlendValue(b.experience, g);
  b.baseMorale = COM_BlendValue(LevelAttribute(m, spread), g);
  // Needs the final experience and morale: 240 and 210 give a base of 150 before the blend.
  b.leadership = COM_BlendValue((b.experience + b.baseMorale) / 3, 2 * g);
  return db_PickSoldierName(nation, b);
}

void db_UpdateSoldierAfterBattle(GameRecord& /*record*/, SoldierInstance& s, int32_t result) {
  SoldierBody& b = s.body;
  const TeamInstance* team = nullptr;
  if (s.side <= 1 && s.team >= 0 && size_t(s.team) < g_units.teams[s.side].size())
    team = &g_units.teams[s.side][size_t(s.team)];
  if (team && team->body.keptOut == 1) {
    db_StoreSoldierRecord(s.side, s.index, b, 0);
    return;
  }
  bool sawAction = false;
  if (team) {
    const auto& soldiers = g_units.soldiers[s.side];
    for (int i = 0; i < kTeamMemberSlots; ++i) {
      // An emptied slot falls back to its former member, whose tallies or wounds then still count
      // as action.
      const int16_t m = team->body.members[i] != -1 ? team->body.members[i] : team->formerMembers[i];
      if (m < 0 || size_t(m) >= soldiers.size()) continue;
      const SoldierInstance& o = soldiers[size_t(m)];
      bool counted = o.health != kHealthy;
      for (int c = 0; c < 6; ++c) counted = counted || o.tallies[c] != 0;
      sawAction = sawAction || counted;
    }
  }
  const bool lost = s.state == 6 || s.state == 8;  // captive or gone
  if (s.health > b.health) {
    b.health = s.health;
    if (!lost && (s.health > kWounded || (s.side == 0 && b.wounds == 0))) b.wounds += 1;
  }
  const double F = s.state != 4 ? result / 2.0 : double(result);
  const int16_t* c = s.tallies;
  const int32_t G = int32_t(std::trunc(3 * c[1] + 5 * c[2] + 2 * c[4] + 10 * c[0] + 2 * c[5] + c[3] + F - 2 * c[6]));
  const int16_t* k = b.career;
  // Reads the career totals before this battle is added to them below; computed later, this
  // battle's tallies would count twice in I.
  const int32_t H = ((k[2] + 2 * k[0]) * 5 + (k[4] + k[5] - k[6]) * 2 + 3 * k[1] + k[3]) / 2;
  int32_t J = G, I = b.resultPoints + G + H;
  if (s.state == 2) {
    J = G / 2;
    I = (b.resultPoints + G + H) / 2;
  }
  b.career[0] = int16_t(b.career[0] + c[0]);
  b.career[1] = int16_t(b.career[1] + c[1]);
  b.career[2] = int16_t(b.career[2] + c[2]);
  b.career[3] = int16_t(b.career[3] + c[3] + c[4]);
  b.career[5] = int16_t(b.career[5] + c[5]);
  b.career[6] = int16_t(b.career[6] + c[6]);
  b.resultPoints = int16_t(b.resultPoints + int32_t(F));
  int32_t A = 0;
  for (int i = 0; i < 5; ++i) A += AwardTable[i] * b.awards[i];
  int32_t flag = 0;
  if (lost) {
    I = J = 0;
    flag = 1;
  }
  if (J >= 10) {
    for (int i = 0; i < 5; ++i) {
      if (AwardTable[i] > std::max(I, J) - A / 2) continue;
      b.awards[i] += 1;
      b.experience = COM_BlendValue(b.experience, 5 * J);
      b.leadership = COM_BlendValue(b.leadership, 10 * J);
      b.baseMorale = COM_BlendValue(b.baseMorale, 5 * J);
      break;
    }
  }
  if (game_SimServices().valueBand(b.experience) >= 4) {
    b.experience = COM_BlendValue(b.experience, game_SimServices().valueBand(b.initiative) * 5);
  } else {
    b.experience = COM_BlendValue(b.experience, game_SimServices().valueBand(b.initiative) * 20);
    if (sawAction) {
      if (b.experience < 162) b.experience = 163;
      if (b.experience < 214) b.experience = 215;
    }
  }
  b.baseMorale = COM_BlendValue(b.baseMorale, int32_t(10 * F) + 5 * J);
  if (J >= 0) {
    b.baseMorale = COM_BlendValue(b.baseMorale, 5 * J);
    b.experience = COM_BlendValue(b.experience, J * game_SimServices().valueBand(b.initiative));
  } else if (b.rank < 6) {
    b.baseMorale = COM_BlendValue(b.baseMorale, 10 * J);
  }
  db_StoreSoldierRecord(s.side, s.index, b, flag);
}
