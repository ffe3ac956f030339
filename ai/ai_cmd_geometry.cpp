// Plan geometry: a plan's objective sector, a sector of the own zone for every group, the groups'
// home locations in their sectors and the first mission targets of groups 0..3.
#include "ai/ai_cmd.h"

#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "map/map.h"

#include <algorithm>

// Turns a side's current plan and posture into places on the map block grid. One PlanSectors
// record passes through four steps: the objective sector goes into entry 5, the group sectors are
// derived from it, each group's home block is searched for, and groups 0 to 3 get their first
// targets. The order matters, because each step reads what earlier ones left in the record or in
// the groups. Missions, held-back flags and group counters are read as input, so they must be set
// beforehand. Nearly every choice is a lowest-cost search, with a fallback to the centre band or
// depth 1 where ground is lacking.
bool ai_BestPlaceInBlock(int8_t column, int8_t row, MovementClass cls, MapLocation& out);

namespace {
constexpr int kN = 2;  // neutral ground in the statistics' accessors

int32_t n(int l, int d, int z) { return ai_SectorBlockCount(l, d, z); }
// Class 4 is the mean over the movement classes. An invalid cell's -1 divides to 0 here, so
// callers must test the block count first; the count keeps its -1 and fails every minimum.
int32_t x(int l, int d, int z) { return ai_SectorExposure(l, d, z, 4) / 10; }
int32_t v(int l, int d, int z) { return ai_SectorVlCount(l, d, z); }
int32_t p(int l, int d, int z) { return ai_SectorVlPoints(l, d, z); }
int32_t nB(int l, int z) { return ai_SectorBlockCountInBand(l, z); }
int32_t xB(int l, int z) { return ai_SectorExposureInBand(l, z, 4) / 10; }
int32_t vB(int l, int z) { return ai_SectorVlCountInBand(l, z); }
int32_t nD(int d, int z) { return ai_SectorBlockCountAtDepth(d, z); }
int32_t pD(int d, int z) { return ai_SectorVlPointsAtDepth(d, z); }
// The depth passed for neutral ground is a filler, since the accessors do not read it there.
int32_t nN(int l) { return n(l, 0, kN); }
int32_t xN(int l) { return x(l, 0, kN); }
int32_t vN(int l) { return v(l, 0, kN); }
int32_t pN(int l) { return p(l, 0, kN); }

// Anything but a flank, kNone included, gives the centre band.
uint8_t Opposite(uint8_t b) { return b == 0 ? 2 : b == 2 ? 0 : 1; }
uint8_t RandomFlank() { return ai_Random() % 2 == 0 ? 0 : 2; }
bool Band(uint8_t b) { return b <= 2; }

void Set(PlanSectors& s, int i, uint8_t band, uint8_t depth, uint8_t zone) {
  s.band[i] = band, s.depth[i] = depth, s.zone[i] = zone;
}

// Neutral band b when it holds 3 blocks, else a depth of the enemy zone in band b.
void Fallback(PlanSectors& s, uint8_t b, uint8_t O) {
  // Three blocks are the least a sector needs. Depth 2 is chosen only when it alone holds them:
  // counts 2, 1, 4 give depth 2, while 2, 1, 1 give depth 1.
  if (nN(b) >= 3)
    Set(s, 5, b, kNone, kNone);
  else
    Set(s, 5, b, n(b, 0, O) >= 3 ? 0 : (n(b, 1, O) >= 3 || n(b, 2, O) < 3) ? 1 : 2, O);
}

// The own cell with the lowest score (cells of 3 blocks or more; strictly lower wins, from 100).
template <class F>
bool LowestCell(uint8_t S, F&& score, uint8_t& band, uint8_t& depth) {
  // Band and depth are written only on a hit, so the caller's own starting values are the answer
  // when no cell qualifies.
  int32_t best = 100;
  bool found = false;
  for (int d = 0; d < 3; ++d)
    for (int l = 0; l < 3; ++l) {
      if (n(l, d, S) < 3) continue;
      const int32_t sc = int8_t(score(l, d));
      // Strict comparison lets the first cell visited win a tie: the lower depth, then the lower
      // band.
      if (sc < best) best = sc, band = uint8_t(l), depth = uint8_t(d), found = true;
    }
  return found;
}

// Lower is better: exposure 60 at depth 1 with two victory locations scores 6 + 5 - 4 = 7.
int32_t CellScore23(uint8_t S, int l, int d) { return x(l, d, S) + 5 * d - 2 * v(l, d, S); }

uint8_t FirstDepth(uint8_t S, int32_t (*count)(int, int, int), int band, int least) {
  // A negative band tests the whole depth across all bands, and count is then not called.
  for (int d = 0; d < 3; ++d)
    if ((band < 0 ? nD(d, S) : count(band, d, S)) >= least) return uint8_t(d);
  return kNone;
}

uint8_t OwnDepth(uint8_t S, int band) {
  // The demand is relaxed in steps: the first depth with 3 blocks, then the first with any block,
  // then depth 1 even if it is empty.
  uint8_t d = FirstDepth(S, n, band, 3);
  if (d == kNone) d = FirstDepth(S, n, band, 1);
  return d == kNone ? 1 : d;
}

// Groups 1 to 3 parted by their heldBack flag. The two counts add up to 3, so an index into either
// list also fits the three-entry band tables below.
struct Groups {
  int active[3];
  int activeCount = 0;
  int held[3];
  int heldCount = 0;
};

Groups Split(uint8_t S) {
  Groups g;
  // Groups 0 and 4 are left out because each plan places them explicitly. Ascending order decides
  // who gets the first choice of bands.
  for (int i = 1; i <= 3; ++i) {
    const CommanderGroup& c = ai_Commander().groups[S][i];
    if (c.heldBack)
      g.held[g.heldCount++] = i;
    else
      g.active[g.activeCount++] = i;
  }
  return g;
}

uint8_t MissionOf(uint8_t S, int i) { return ai_Commander().groups[S][i].mission; }

// Depth 0 if the band has any block there, otherwise depth 1 without a further test.
uint8_t Front(uint8_t S, uint8_t b) { return n(b, 0, S) >= 1 ? 0 : 1; }
uint8_t Reserve(uint8_t S, uint8_t b) {
  // When the front has already slipped to depth 1, the side not run by the computer puts its
  // reserve at depth 2 if there is ground. The computer side stays at depth 1.
  if (S != ai_Commander().computerSide && Front(S, b) == 1) return n(b, 2, S) >= 1 ? 2 : 1;
  return 1;
}

// A block's band across the side's heading and its depth along the zone owner's heading, seen from
// the zone's reference location (the neutral one for neutral ground, which has no depth).
void BlockSector(uint8_t S, int32_t zone, const MapLocation& b, uint8_t& band, uint8_t& depth) {
  const AiCommander& k = ai_Commander();
  const int z = zone == 0 || zone == 1 ? zone : 2;
  // The band is measured along side S's heading even in the other side's zone, so band numbers
  // mean the same lateral strip for S everywhere.
  band = loc_LateralBand(k.zoneReference[z], b, int8_t(k.heading[S]));
  depth = z == 2 ? kNone : loc_DepthBand(k.zoneReference[z], b, int8_t(k.heading[z]));
}

MapLocation Centre(int c, int r) {
  MapLocation l;
  loc_InitBlockCentre(l, int8_t(c), int8_t(r));
  return l;
}
}  // namespace

const DeployQueries& ai_DeployMapQueries() {
  static const DeployQueries kQueries{&ai_DeployZoneOfBlock, &ai_DeployDistanceOfBlock, &ai_DeployVisibilityScore};
  return kQueries;
}

void ai_ObjectiveSector(uint8_t S, uint8_t O, PlanSectors& s) {
  const AiCommander& k = ai_Commander();
  // A posture above 4, such as kNone, counts as 0, the value that satisfies the fewest conditions
  // below.
  const int32_t P = k.currentPosture[S] <= 4 ? k.currentPosture[S] : 0;
  const uint8_t plan = k.currentPlan[S];
  // The centre cell stands when a search below finds nothing.
  uint8_t band = 1, depth = 1;
  switch (plan) {
    case kPlanPlainDefence:
    case kPlanPlainAttack:
      Set(s, 5, 1, 1, S);
      break;
    case 1:
    case 7:
      // These plans hold a depth over the full width, so the band stays kNone here;
      // ai_GroupSectors fills it in once it has picked the main group's band.
      Set(s, 5, kNone, OwnDepth(S, -1), S);
      break;
    case 2:
    case 3:
    case 5: {
      if (plan == 5)
        LowestCell(
            S,
            [&](int l, int d) {
              int32_t w = 0;
              // Plan 5 credits a cell with the victory locations at its own depth and at the
              // higher depths of the same band.
              for (int dd = d; dd < 3; ++dd) w += v(l, dd, S);
              return 5 * d + x(l, d, S) - 2 * w;
            },
            band, depth);
      else
        LowestCell(
            S, [&](int l, int d) { return CellScore23(S, l, d); }, band, depth);
      Set(s, 5, band, depth, S);
      break;
    }
    case 4: {
      // Plan 4 picks a whole band first and only then a depth inside it; band 1 remains if no band
      // holds 3 blocks.
      int32_t best = 100;
      for (int l = 0; l < 3; ++l) {
        if (nB(l, S) < 3) continue;
        const int32_t sc = int8_t(xB(l, S) - 2 * vB(l, S));
        if (sc < best) best = sc, band = uint8_t(l);
      }
      Set(s, 5, band, OwnDepth(S, band), S);
      break;
    }
    case 6: {
      const int32_t e0 = ai_SectorExposureAtDepth(0, S, 4), e1 = ai_SectorExposureAtDepth(1, S, 4),
                    e2 = ai_SectorExposureAtDepth(2, S, 4);
      // Depth 2 is ruled out only when it is short of blocks and also worth less than 100 points.
      if (nD(2, S) < 3 && pD(2, S) < 100) {
        depth = 1;
      } else {
        // Compares the rise in exposure from depth 0 to 1 with that from 1 to 2. Exposures 40, 60,
        // 100 give 2 and 4, so depth 1; 40, 80, 90 give 4 and 1, so depth 2. On a tie, victory
        // points at depth 1 decide for it.
        const int32_t u = (e1 - e0) / 10, w = (e2 - e1) / 10;
        depth = u < w || (u == w && pD(1, S) > 0) ? 1 : 2;
      }
      Set(s, 5, kNone, depth, S);
      break;
    }
    case 9:
      // Neutral ground needs posture 2 or more and over 100 points. Failing that, enemy depth 0 is
      // taken for its points at posture 1 or more, or because depth 1 is too small.
      if (nD(0, kN) >= 3 && P >= 2 && pD(0, kN) > 100)
        Set(s, 5, kNone, kNone, kNone);
      else
        Set(s, 5, kNone, (nD(0, O) >= 3 && P >= 1 && pD(0, O) > 100) || nD(1, O) < 3 ? 0 : 1, O);
      break;
    case 10:
    case 11:
      if (nN(1) >= 3 && P >= 2 && pN(1) > 50)
        Set(s, 5, 1, kNone, kNone);
      else if (n(1, 0, O) >= 3 && P >= 1 && p(1, 0, O) > 50)
        Set(s, 5, 1, 0, O);
      else if (n(1, 1, O) >= 3 && P == 0 && p(1, 1, O) > 50)
        Set(s, 5, 1, 1, O);
      else
        Fallback(s, 1, O);
      break;
    case 12:
    case 13: {
      // 100 marks a flank that cannot be used; the middle entry is never compared. Victory
      // locations raise the score, so the flank with fewer of them and less exposure wins. Equal
      // scores, including two unusable flanks, give the centre band.
      int32_t sc[3] = {100, 0, 100};
      for (int l : {0, 2})
        if (nN(l) >= 1 && nB(l, O) >= 3) sc[l] = int8_t(2 * vB(l, O) + xB(l, O) + xN(l) + 2 * vN(l));
      const uint8_t b = sc[0] < sc[2] ? 0 : sc[2] < sc[0] ? 2 : 1;
      if (nN(b) >= 3 && P >= 2 && pN(b) >= 51)
        Set(s, 5, b, kNone, kNone);
      else if (n(b, 0, O) >= 3 && P >= 1 && p(b, 0, O) >= 51)
        Set(s, 5, b, 0, O);
      else if (n(b, 1, O) >= 3 && p(b, 1, O) >= 51)
        Set(s, 5, b, 1, O);
      else
        Fallback(s, b, O);
      break;
    }
    case 14:
    case 15:
    case 16: {
      // Same flank contest as for plans 12 and 13, but neutral ground has no part in it.
      int32_t sc[3] = {100, 0, 100};
      for (int l : {0, 2})
        if (nB(l, O) >= 3) sc[l] = int8_t(xB(l, O) + 2 * vB(l, O));
      const uint8_t b = sc[0] < sc[2] ? 0 : sc[2] < sc[0] ? 2 : 1;
      // The first three tests want blocks and victory points, with the posture limiting the nearer
      // depths. The remaining ones settle for blocks alone and end at depth 1.
      if (n(b, 0, O) >= 3 && P >= 2 && p(b, 0, O) > 0)
        depth = 0;
      else if (n(b, 1, O) >= 3 && P >= 1 && p(b, 1, O) > 50)
        depth = 1;
      else if (n(b, 2, O) >= 3 && p(b, 2, O) > 50)
        depth = 2;
      else if (n(b, 0, O) >= 3)
        depth = 0;
      else if (n(b, 1, O) < 3 && n(b, 2, O) >= 3)
        depth = 2;
      else
        depth = 1;
      Set(s, 5, b, depth, O);
      break;
    }
    case 17:
      // Unlike plans 14 to 16, depth 2 also needs posture 1 or more to be taken for its points.
      if (n(1, 0, O) >= 3 && P >= 2 && p(1, 0, O) > 0)
        depth = 0;
      else if (n(1, 1, O) >= 3 && P >= 1 && p(1, 1, O) > 50)
        depth = 1;
      else if (n(1, 2, O) >= 3 && P >= 1 && p(1, 2, O) > 50)
        depth = 2;
      else if (n(1, 0, O) >= 3)
        depth = 0;
      else if (n(1, 1, O) >= 3)
        depth = 1;
      else if (n(1, 2, O) >= 3)
        depth = 2;
      else
        depth = 1;
      Set(s, 5, 1, depth, O);
      break;
    default:
      break;
  }
}

void ai_GroupSectors(uint8_t S, PlanSectors& s) {
  const AiCommander& k = ai_Commander();
  const uint8_t plan = k.currentPlan[S];
  // True when the side has a group with mission 7, the fixed part of group 0; several plans then
  // place group 0 differently.
  const bool F = k.groupCounters[S][0] != 0;
  const bool computer = S == k.computerSide;
  const uint8_t Lo = s.band[5], Do = s.depth[5];
  const Groups G = Split(S);
  auto put = [&](int i, uint8_t band, uint8_t depth) { Set(s, i, band, depth, S); };
  // Moves group 0 one depth towards 0 when such a fixed part exists. Depth 0 and kNone pass
  // through unchanged.
  auto lessOne = [&](uint8_t d) { return uint8_t(F && Band(d) && d > 0 ? d - 1 : d); };
  switch (plan) {
    case 1:
    case 6:
    case 7:
    case 9: {
      // Plan 9's objective lies outside the own zone, so its depth says nothing about where to
      // deploy and depth 0 is used.
      const uint8_t c = plan == 9 ? 0 : Do;
      int32_t sc[3];
      bool any = false;
      // The second pass, accepting a single block, runs only if no band reached 3; it rescores all
      // three bands.
      for (int least : {3, 1}) {
        for (int l = 0; l < 3; ++l) {
          sc[l] = -1000;
          if (n(l, c, S) >= least) {
            const int32_t t = x(l, c, S) - 2 * v(l, c, S);
            sc[l] = t > 100 ? 99 : t;
            any = true;
          }
        }
        if (any) break;
      }
      uint8_t f = kNone, g = kNone;
      if (any) {
        for (int l = 0; l < 3; ++l) {
          if (sc[l] == -1000) continue;
          // Keeps the best band in f and the runner-up in g. Scores 5, 3, 3 give f = 1, then g = 2
          // through the equality test. Testing g for kNone before reading sc[g] keeps the index in
          // range.
          if (f == kNone || sc[l] < sc[f]) {
            g = f, f = uint8_t(l);
          } else if (sc[l] == sc[f] || g == kNone || sc[l] < sc[g]) {
            g = uint8_t(l);
          }
        }
        if (g == kNone) g = f;
      } else {
        f = g = 1;
      }
      // Band numbers sum to 3, so the remaining band is 3 - f - g: with 1 and 2 taken it is 0. If
      // only one band is usable, all three names mean that band.
      const uint8_t h = f == g ? f : uint8_t(3 - f - g);
      const uint8_t m = computer ? 1 : uint8_t(std::min(c + 1, 2));
      put(0, f, lessOne(c));
      // Held groups run through the bands in reverse, so they start where the active groups are
      // least likely to stand.
      const uint8_t activeBands[3] = {f, g, h}, heldBands[3] = {h, g, f};
      for (int i = 0; i < G.activeCount; ++i) put(G.active[i], activeBands[i % 3], c);
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], heldBands[i % 3], m);
      put(4, f, m);
      // Completes the objective, whose band was left open; ai_FirstMissionTargets compares the
      // groups' bands with it.
      s.band[5] = f;
      break;
    }
    case 2:
    case 5: {
      uint8_t d = Lo, f, l;
      const uint8_t e = Do;
      const uint8_t kd = computer ? 1 : uint8_t(std::min(e + 1, 2));
      // With a central or unset objective the flanks are ranked at random. With a flank objective
      // the centre comes first for held groups: objective band 0 gives them bands 1, 2, 0.
      if (d == 1 || !Band(d)) {
        d = 1, f = RandomFlank(), l = Opposite(f);
      } else {
        f = Opposite(d), l = 1;
      }
      put(0, d, lessOne(e));
      for (int i = 0; i < G.activeCount; ++i) put(G.active[i], d, e);
      const uint8_t heldBands[3] = {l, f, d};
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], heldBands[i], kd);
      put(4, d, kd);
      break;
    }
    case 3: {
      struct C {
        uint8_t depth = kNone, band = kNone;
        int32_t score = 100;
      } c[3];
      for (int d = 0; d < 3; ++d)
        for (int l = 0; l < 3; ++l) {
          if (n(l, d, S) < 3) continue;
          const C t{uint8_t(d), uint8_t(l), int8_t(CellScore23(S, l, d))};
          // Insertion into a list of the three lowest scores; on equal scores the cell found
          // earlier keeps its place.
          if (t.score < c[0].score)
            c[2] = c[1], c[1] = c[0], c[0] = t;
          else if (t.score < c[1].score)
            c[2] = c[1], c[1] = t;
          else if (t.score < c[2].score)
            c[2] = t;
        }
      // Missing runners-up repeat the best cell; if no cell qualified at all, the tests after
      // these turn every entry into the centre cell.
      if (c[1].depth == kNone) c[1] = c[0];
      if (c[2].depth == kNone) c[2] = c[0];
      if (!Band(c[0].depth)) c[0] = C{1, 1, 0};
      if (!Band(c[1].depth)) c[1] = C{1, 1, 0};
      if (!Band(c[2].depth)) c[2] = c[0];
      // Reorders by depth instead of score, so that c[0] is the cell of lowest depth. This must
      // precede binding A and B, which are references into the array.
      if (c[1].depth < c[0].depth) std::swap(c[0], c[1]);
      if (c[2].depth < c[0].depth) std::swap(c[0], c[2]);
      const C& A = c[2].depth < c[1].depth ? c[2] : c[1];
      const C& B = &A == &c[1] ? c[2] : c[1];
      put(0, c[0].band, F ? uint8_t(std::max(0, c[0].depth - 1)) : c[0].depth);
      // Decides whether c[0] is still free. Without a fixed part group 0 occupies it and groups 1
      // to 3 take A, B, c[0]; with one, group 0 stands a depth nearer and they take c[0], A, B.
      int count = F ? 0 : 1;
      auto take = [&](int i) {
        const C& t = count == 1 ? A : count == 2 ? B : c[0];
        put(i, t.band, t.depth);
        ++count;
      };
      for (int i = 0; i < G.activeCount; ++i) take(G.active[i]);
      for (int i = 0; i < G.heldCount; ++i) take(G.held[i]);
      put(4, c[0].band, uint8_t(std::min(c[0].depth + 1, 2)));
      break;
    }
    case 4: {
      const uint8_t d = Lo, e = Do;
      const uint8_t f = computer ? 1 : uint8_t(std::min(e + 1, 2)), h = computer ? 1 : uint8_t(std::min(e + 2, 2));
      const uint8_t l = d == 1 ? RandomFlank() : 1;
      put(0, d, lessOne(e));
      // The second active group goes to the supporting depth, giving the band some depth behind
      // the others.
      for (int i = 0; i < G.activeCount; ++i) put(G.active[i], d, i == 1 ? f : e);
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], i == 0 ? l : d, i == 0 ? f : h);
      put(4, d, f);
      break;
    }
    case 10:
    case 11: {
      // Both depths are found in the centre band and then used for the flanks too; the check at
      // the end of the function repairs a flank cell that is empty.
      const uint8_t t = Front(S, 1), r = Reserve(S, 1);
      int32_t sc[3] = {100, 0, 100};
      if (plan == 10) {
        for (int L : {0, 2})
          if (n(L, t, S) >= 1) sc[L] = int8_t(x(L, t, S) - 2 * v(L, t, S));
      } else {
        for (int L : {0, 2}) {
          const int32_t least = L == 0 ? 1 : 3;
          if (n(L, t, S) < least) continue;
          // Plan 11 counts victory locations against a flank and adds the neutral ground ahead of
          // it, whereas plan 10 counts them in its favour.
          int32_t a = x(L, t, S) + 2 * v(L, t, S);
          if (nN(L) >= least) a += xN(L) + 2 * vN(L);
          sc[L] = int8_t(a);
        }
      }
      uint8_t first, second;
      // A flank still at 100 is unusable, so the centre takes second place. Two equal usable
      // flanks are ordered at random.
      if (sc[0] < sc[2])
        first = 0, second = sc[2] == 100 ? 1 : 2;
      else if (sc[2] < sc[0])
        first = 2, second = sc[0] == 100 ? 1 : 0;
      else if (sc[0] == 100)
        first = second = 1;
      else
        first = RandomFlank(), second = Opposite(first);
      const uint8_t others10[3] = {first, second, 1}, others11[3] = {second, 1, first};
      put(0, plan == 10 ? 1 : second, t);
      int o = 0;
      for (int i = 0; i < G.activeCount; ++i) {
        const int g = G.active[i];
        // The advancing groups share one band, the centre in plan 10 and the better flank in plan
        // 11; the others are dealt the remaining list in turn.
        if (MissionOf(S, g) == 4)
          put(g, plan == 10 ? 1 : first, t);
        else
          put(g, plan == 10 ? others10[std::min(o++, 2)] : others11[std::min(o++, 2)], t);
      }
      const uint8_t held10[3] = {first, second, 1}, held11[3] = {1, second, first};
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], plan == 10 ? held10[i] : held11[i], r);
      put(4, 1, r);
      break;
    }
    case 12:
    case 14: {
      const uint8_t d = Lo;
      // Plans 12 and 14 differ in which band gets group 4: the centre in plan 12, the flank
      // opposite the objective in plan 14.
      const uint8_t e = plan == 12 ? 1 : Opposite(d), f = plan == 12 ? Opposite(d) : 1;
      const uint8_t t = Front(S, 1), r = Reserve(S, 1);
      put(0, F ? d : f, t);
      int fives = 0, o = 0;
      const uint8_t others[3] = {f, e, d};
      for (int i = 0; i < G.activeCount; ++i) {
        const int g = G.active[i];
        if (MissionOf(S, g) == 5)
          put(g, plan == 14 && fives++ == 1 ? e : d, t);
        else
          put(g, others[std::min(o++, 2)], t);
      }
      const uint8_t held[3] = {f, e, d};
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], held[i], r);
      put(4, e, r);
      break;
    }
    case 13:
    case 15:
    case 16: {
      // With a central objective the opposite band is also the centre, so all active groups gather
      // there.
      const uint8_t d = Lo, e = Opposite(d);
      const uint8_t t = Band(d) ? Front(S, d) : 1, r = Band(d) ? Reserve(S, d) : 1;
      put(0, e, t);
      for (int i = 0; i < G.activeCount; ++i) put(G.active[i], MissionOf(S, G.active[i]) == 5 ? d : e, t);
      const uint8_t held[3] = {d, e, 1};
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], held[i], r);
      put(4, d, r);
      break;
    }
    case 17: {
      const uint8_t d = RandomFlank(), h = Opposite(d);
      const uint8_t t = Front(S, 1), r = Reserve(S, 1);
      put(0, 1, t);
      for (int i = 0; i < G.activeCount; ++i) put(G.active[i], 1, t);
      // The first held group joins the centre at the front depth; the other two cover the flanks
      // at the reserve depth.
      const uint8_t bands[3] = {1, d, h}, depths[3] = {t, r, r};
      for (int i = 0; i < G.heldCount; ++i) put(G.held[i], bands[i], depths[i]);
      put(4, 1, r);
      break;
    }
    default:
      break;
  }
  // A group whose sector holds no block moves to the centre band or the level depth.
  for (int i = 0; i < kGroupsPerSide; ++i) {
    s.zone[i] = S;
    if (n(s.band[i], s.depth[i], S) >= 1) continue;
    // Compares the centre band at the same depth with depth 1 in the same band. With 4 and 6
    // blocks the depth changes; a tie changes the band. Sectors still at kNone read -1 in both and
    // end in the centre cell.
    const int32_t a = n(1, s.depth[i], S), b = n(s.band[i], 1, S);
    if (a > 0 && b < 1)
      s.band[i] = 1;
    else if (b < 1)
      s.band[i] = s.depth[i] = 1;
    else if (a >= b)
      s.band[i] = 1;
    else
      s.depth[i] = 1;
  }
}

void ai_GroupHomes(uint8_t S, const PlanSectors& s, const DeployQueries& q) {
  auto Vis = [&](int32_t index, int32_t own, int32_t neutral, int32_t enemy) -> int32_t {
    return q.visibility(index, int16_t(own), int16_t(neutral), int16_t(enemy));
  };
  AiCommander& k = ai_Commander();
  const int8_t heading = int8_t(k.heading[S]);
  for (int i = 0; i < kGroupsPerSide; ++i) {
    CommanderGroup& g = k.groups[S][i];
    uint8_t L = s.band[i], D = s.depth[i];
    // Missions above 8, including kNone, are costed as hold.
    const uint8_t m = g.mission <= 8 ? g.mission : 0;
    // Stricter than the check in ai_GroupSectors: 3 blocks or fewer already move the search. Only
    // the local copies change, so the target search still sees the original sector.
    if (n(L, D, S) <= 3) {
      const int32_t a = n(1, D, S), b = n(L, 1, S);
      if (a <= 3 && b <= 3)
        L = D = 1;
      else if (b >= a)
        D = 1;
      else
        L = 1;
    }
    int32_t best = 5000;
    int bc = -1, br = -1;
    for (int r = 0; r < g_blockRows; ++r)
      for (int c = 0; c < g_blockColumns; ++c) {
        const int32_t index = r * g_blockColumns + c;
        if (q.zone(index) != int8_t(S)) continue;
        const MapLocation b = Centre(c, r);
        uint8_t band, depth;
        BlockSector(S, S, b, band, depth);
        // The sector is a preference worth 128, not a limit: a block outside it with exposure 50
        // costs 178 and beats one inside at 200.
        int32_t cost = map_AreaExposure(b) + (band != L || depth != D ? 128 : 0);
        const int32_t dist = q.distance(index);
        switch (m) {
          case kMissionHold:
            cost += -2 * loc_VictoryPointsNear(b, 1) + Vis(index, -1, -1, 1);
            break;
          case kMissionHoldPoint:
            cost += -loc_VictoryPointsBehind(b, heading) - loc_VictoryPointsNear(b, 1) + Vis(index, 0, 1, 1);
            break;
          case kMissionStand:
            cost += -2 * loc_VictoryPointsBehind(b, heading) + Vis(index, 0, -1, 0);
            break;
          case kMissionSupport:
            cost += Vis(index, -1, -1, -1);
            break;
          case kMissionAdvance:
          case kMissionFallBack:
            cost += 5 * dist - loc_VictoryPointsNear(b, 1);
            break;
          case kMissionWait:
            cost +=
                5 * dist + 5 * (band == 1 ? g_blockRows + g_blockColumns : loc_BlocksToEdge(b, heading, int8_t(band)));
            break;
          default:
            cost += 10 * dist;
            break;  // 6, 7
        }
        // Keeps groups 1 to 3 apart from the lower-numbered groups already placed: 256 on the same
        // block, 64 at a distance of 4, nothing beyond 6. Groups with mission 3 or 7 do not push
        // others away.
        if (i >= 1 && i <= 3)
          for (int j = 0; j < i; ++j) {
            const CommanderGroup& e = k.groups[S][j];
            if (e.mission == 7 || e.mission == 3 || !loc_IsOnBlockGrid(e.centre)) continue;
            static constexpr int32_t kSpacing[7] = {256, 256, 128, 97, 64, 33, 13};
            const int32_t d = loc_BlockDistance(e.centre, b);
            if (d <= 6) cost += kSpacing[d];
          }
        if (cost < best) best = cost, bc = c, br = r;
      }
    // Without a block in the own zone the group keeps its former home and centre.
    if (bc < 0) continue;
    loc_InitBlockCentre(g.home, int8_t(bc), int8_t(br));
    // The centre must follow the home at once, since the spacing of the next groups in this loop
    // is measured from it.
    loc_CopyValue(g.centre, g.home);
  }
}

void ai_FirstMissionTargets(uint8_t S, uint8_t O, const PlanSectors& s, const DeployQueries& q) {
  auto Vis = [&](int32_t index, int32_t own, int32_t neutral, int32_t enemy) -> int32_t {
    return q.visibility(index, int16_t(own), int16_t(neutral), int16_t(enemy));
  };
  AiCommander& k = ai_Commander();
  const int8_t heading = int8_t(k.heading[S]);
  const uint8_t plan = k.currentPlan[S];
  // Cleans up the objective: a bad zone becomes the own one, a bad band the centre, and a bad
  // depth 0. On neutral ground, zone kNone, the depth may stay kNone.
  const uint8_t Zo = s.zone[5] == 0 || s.zone[5] == 1 || s.zone[5] == kNone ? s.zone[5] : S;
  const uint8_t Lo = Band(s.band[5]) ? s.band[5] : 1;
  const uint8_t Do = Band(s.depth[5]) ? s.depth[5] : (Zo != kNone ? 0 : s.depth[5]);
  for (int i = 0; i < 4; ++i) {
    CommanderGroup& g = k.groups[S][i];
    const uint8_t m = g.mission, Lg = s.band[i], Dg = s.depth[i];
    uint8_t zone = kNone, band = Lg, depth = kNone;
    // Aims one depth short of the objective in the group's own band. Objective depth 2 gives depth
    // 1; depth 0 or none gives neutral ground.
    auto nearSector = [&]() {
      zone = Zo, band = Lg;
      const int32_t d = int32_t(Do) - 1;
      if (Band(Do) && d >= 0)
        depth = uint8_t(d);
      else
        zone = kNone, depth = kNone;
    };
    switch (m) {
      case kMissionStand:
        zone = S, depth = uint8_t(std::min(Dg + 1, 2));
        break;
      case kMissionAdvance:
      case kMissionWait:
        zone = Zo, depth = Do;
        if (plan == 11 && m == 4) band = 1;
        if (plan == 15 && m == 4) nearSector();
        break;
      case kMissionManoeuvre:
      case kMissionFixed:
        // Outside the objective's band, or under a plan numbered below 8, the group stops short of
        // the objective. In the same band it aims past it: at enemy depth 0, or one depth beyond
        // an objective already in the enemy zone.
        if (Lg != Lo || plan < 8 || plan > 17) {
          nearSector();
        } else if (Zo != O) {
          zone = O, depth = 0;
        } else {
          zone = Zo, depth = uint8_t(std::min(Do + 1, 2));
        }
        break;
      case kMissionFallBack:
        zone = kNone, depth = kNone;
        break;
      default:
        // Continues the group loop, not just the switch: missions such as hold and support keep
        // what they have and get no target here.
        continue;
    }
    // The record marks neutral ground with kNone, while the accessors are given kN for it.
    const int zs = zone == kNone ? kN : zone;
    if (n(band, depth, zs) <= 3) {
      if (zone == kNone) {
        const int32_t a = nN(1), b = n(band, 0, O);
        if (a > 3 || b > 3) {
          if (a > b)
            band = 1;
          else
            zone = O, depth = 1;
        } else {
          zone = O, band = 1, depth = 1;
        }
      } else {
        const int32_t a = n(1, depth, zone), b = n(band, 1, zone);
        if (a > 3 || b > 3) {
          if (a > b)
            band = 1;
          else
            depth = 1;
        } else {
          band = depth = 1;
        }
      }
    }
    const MovementClass cls = ai_GroupMovementClass(g);
    const bool wheels = cls == 1 || cls == 2;
    int32_t best = 5000;
    int bc = -1, br = -1;
    for (int r = 0; r < g_blockRows; ++r)
      for (int c = 0; c < g_blockColumns; ++c) {
        const int32_t index = r * g_blockColumns + c;
        const int8_t z = q.zone(index);
        // Gives neutral blocks the same kNone mark as the wanted zone, so the comparison works.
        // The zone is a hard condition here; band and depth only cost 128.
        const uint8_t bz = z == 0 || z == 1 ? uint8_t(z) : kNone;
        if (bz != zone) continue;
        const MapLocation b = Centre(c, r);
        int32_t largest;
        if (wheels && loc_BlockAttributeCount(b, largest) > 0) continue;
        uint8_t bb, bd;
        BlockSector(S, bz, b, bb, bd);
        int32_t cost = map_AreaExposure(b) + (bb != band || bd != depth ? 128 : 0);
        switch (m) {
          case kMissionStand:
            // Distance from home counts, so ai_GroupHomes must have run for this group first.
            cost += loc_BlockDistance(g.home, b) - loc_VictoryPointsBehind(b, heading) - loc_VictoryPointsNear(b, 1);
            break;
          case kMissionAdvance:
          case kMissionWait:
            cost += -loc_VictoryPointsNear(b, 1) - loc_VictoryPointsNear(b, 0);
            break;
          case kMissionManoeuvre:
          case kMissionFixed:
            cost += Vis(index, 0, -1, -1) - loc_VictoryPointsNear(b, 1);
            break;
          default:
            cost += Vis(index, 0, -1, 0);
            break;  // 8
        }
        if (cost < best) best = cost, bc = c, br = r;
      }
    // With no candidate block the group keeps its present mission and target untouched.
    if (bc < 0) continue;
    MapLocation target;
    // If the block offers no best place, a plain location made from the block serves as the
    // target.
    if (!ai_BestPlaceInBlock(int8_t(bc), int8_t(br), cls, target))
      loc_InitFromBlock(target, int8_t(bc), int8_t(br), -1, 5, nullptr);
    // The mission was saved in m before this clears it, and it is issued again below with the new
    // target.
    ai_ClearGroupMission(g);
    g.reevaluate = 0;
    // A block is 3 tiles wide, so 10 columns allow tileX 0 to 29. A target off the map is not
    // issued, and the mission stays cleared.
    if (target.tileX >= 0 && target.tileY >= 0 && target.tileX < g_blockColumns * 3 && target.tileY < g_blockRows * 3)
      ai_SetGroupMission(g, m, &target);
  }
}

void ai_PlanGeometry(uint8_t S, uint8_t O) {
  // Both sides index two-entry arrays, so any other value, kNone included, makes the call do
  // nothing.
  if (S > 1 || O > 1) return;
  PlanSectors s;
  ai_ObjectiveSector(S, O, s);
  ai_GroupSectors(S, s);
  ai_GroupHomes(S, s);
  ai_FirstMissionTargets(S, O, s);
}
