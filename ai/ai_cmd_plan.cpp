// The commander's plans: which plans a battle allows, the scores of the plans for a posture with the
// evaluation of the ground through the sector statistics, and the choice of the best plan.
#include "ai/ai_cmd.h"
#include "ai/ai_start.h"

namespace {
// Scores the plans for one side and stores the winner in the shared commander record.
// ai_FirstPlanChoice and ai_Replan check their arguments and call ai_ChoosePlan, which masks plans
// by planAllowed and posture, then adds a draw, a preference and the ground score from Evaluate,
// and leaves ties to ai_BestPlan. The ground figures are read from the sector statistics, so those
// must be filled and planAllowed drawn before a choice. A first choice then sets up missions and
// geometry, while a re-plan resets group missions only if the plan changed.
constexpr int kNeutral = 2;

// Preferences [posture][plan] for the first choice and for a re-plan.
constexpr int8_t kFirstPreference[5][kCommanderPlans] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 5, 3, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 5, 3, 4, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 3, 4, 5, 5, 1, 2, 2}, {0, 2, 2, 4, 4, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 2, 3, 4, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr int8_t kReplanPreference[5][kCommanderPlans] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 3, 4, 5, 4, 1, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 3, 4, 5, 5, 2, 1, 4},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 4, 5, 3, 4, 1, 2, 2}, {0, 1, 2, 2, 4, 3, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 2, 3, 4, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// Indexed by ai_PlanGroup and compared with a draw from 0 to 9. With a latitude of 0 the groups
// with 16 and 12 pass on any draw, 8 passes on eight values out of ten and 4 on four.
constexpr int32_t kClassThreshold[4] = {16, 12, 8, 4};

// The figures of the sector statistics with the mean of the movement classes.
int32_t N(int l, int d, int z) { return ai_SectorBlockCount(l, d, z); }
// Class 4 is the mean of the four classes. An empty cell also reads 0, which looks like low
// exposure, so most rules test the block count first.
int32_t X(int l, int d, int z) { return ai_SectorExposure(l, d, z, 4); }
int32_t M(int l, int d, int z) { return ai_SectorMoveCost(l, d, z, 4); }
int32_t V(int l, int d, int z) { return ai_SectorVlPoints(l, d, z); }
int32_t Nn(int l) { return N(l, 0, kNeutral); }
int32_t Xn(int l) { return X(l, 0, kNeutral); }
int32_t Mn(int l) { return M(l, 0, kNeutral); }
int32_t Vn(int l) { return V(l, 0, kNeutral); }
// For kNeutral the band figures cover the neutral cell and both zones' cells of that band, not the
// neutral ground alone.
int32_t Nb(int l, int z) { return ai_SectorBlockCountInBand(l, z); }
int32_t Xb(int l, int z) { return ai_SectorExposureInBand(l, z, 4); }
int32_t Mb(int l, int z) { return ai_SectorMoveCostInBand(l, z, 4); }
int32_t Vb(int l, int z) { return ai_SectorVlPointsInBand(l, z); }
// For kNeutral the depth is ignored and the three neutral cells are taken together.
int32_t Nd(int d, int z) { return ai_SectorBlockCountAtDepth(d, z); }
int32_t Xd(int d, int z) { return ai_SectorExposureAtDepth(d, z, 4); }
int32_t Md(int d, int z) { return ai_SectorMoveCostAtDepth(d, z, 4); }
int32_t Vd(int d, int z) { return ai_SectorVlPointsAtDepth(d, z); }
int32_t NeutralTotal() { return Nd(0, kNeutral); }

// Turns victory points into a score: 101 or more gives 3, 1 to 100 gives 1, and none gives -3.
int32_t Grade(int32_t x) { return x > 100 ? 3 : x > 0 ? 1 : -3; }

// Walks each depth row of the own zone from the left while the cells hold 3 blocks or more.
template <class F>
bool WalkOwnCells(int own, F&& visit) {
  // A thin cell ends only its own row: counts of 5, 2 and 9 visit the first cell, skip the third
  // and go on with the next depth. A visitor that returns true ends the whole walk.
  for (int d = 0; d < 3; ++d)
    for (int l = 0; l < 3 && N(l, d, own) >= 3; ++l)
      if (visit(l, d)) return true;
  return false;
}

// Rates an attack over flank f, which must be 0 or 2 so that g is the opposite flank. Neutral
// ground and the enemy band give up to 5 each and the own base cell up to 2, so the result runs
// from 0 to 12.
int32_t Flank(int f, int own, int enemy, bool coveredFlank) {
  const int g = 2 - f;
  // The two counts are tested together here but singly below. With 2 and 1 blocks the flank
  // passes, yet neither part scores and only the base cell can add points.
  if (Nb(f, enemy) + Nn(f) < 3) return 0;
  int32_t a = 0;
  if (Nn(f) >= 3) a += (Vn(f) < 100 ? 2 : 0) + (Xn(f) < 50 ? 2 : 0) + (Mn(f) > 50 ? 1 : 0);
  if (Nb(f, enemy) >= 3) a += (Vb(f, enemy) < 100 ? 2 : 0) + (Xb(f, enemy) < 50 ? 2 : 0) + (Mb(f, enemy) > 50 ? 1 : 0);
  // The base is the own cell at depth 0 on the opposite flank, or the centre if that has fewer
  // than 3 blocks. With neither, b is -1 and must not be used as a band.
  const int b = N(g, 0, own) >= 3 ? g : N(1, 0, own) >= 3 ? 1 : -1;
  if (b >= 0) {
    if (X(b, 0, own) < 50) ++a;
    if (Nn(b) >= 3 && (coveredFlank ? Xn(b) < 50 : Xn(b) > 50)) ++a;
  }
  return a;
}

// Own and enemy must be zones 0 and 1, because any other value would read the neutral cells. Plans
// 1 to 7 rate mainly the own zone, 9 to 17 mainly the enemy zone and neutral ground; thin ground
// often ends a case early with the score so far.
int32_t Evaluate(int own, int enemy, int plan) {
  int32_t a = 0;
  switch (plan) {
    case 1: {
      if (Nd(1, own) < 3 || Nd(0, own) < 3 || NeutralTotal() < 3) return 0;
      const int32_t x1 = Xd(1, own), x0 = Xd(0, own), n = Xd(0, kNeutral);
      // With x0 at 60, an x1 of 40 gives 3 and an x1 of 70 gives -3. A value of exactly 50 counts
      // as neither low nor high.
      if (n > 50 && x0 < 50) return 3;
      if (x0 <= 50) return 0;
      return x1 < 50 ? 3 : x1 > 50 ? -3 : 0;
    }
    case 2:
      return WalkOwnCells(own, [&](int l, int d) { return X(l, d, own) < 25 && V(l, d, own) > 0; }) ? 3 : 0;
    case 3:
      // The visitor returns false so that every reachable cell is counted, up to 9.
      WalkOwnCells(own, [&](int l, int d) {
        if (X(l, d, own) < 50 && V(l, d, own) > 0) ++a;
        return false;
      });
      return a;
    case 4:
      for (int l = 0; l < 3; ++l) {
        // Bands are tried from 0 upwards, and a thin band ends the search even if a later one
        // would qualify.
        if (Nb(l, own) < 3) return 0;
        if (Xb(l, own) < 50 && Vb(l, own) > 100) return 3;
      }
      return 0;
    case 5:
      WalkOwnCells(own, [&](int l, int d) {
        if (X(l, d, own) < 25) ++a;
        int32_t s = 0;
        // Points at this depth and deeper in the same band are summed, so deep points count again
        // for each shallower cell visited. The walk stops at 4, but the last cell can lift the
        // score to 6.
        for (int dd = d; dd < 3; ++dd) s += V(l, dd, own);
        a += s > 100 ? 2 : s > 0 ? 1 : 0;
        return a >= 4;
      });
      return a;
    case 6: {
      if (Nd(2, own) < 3 || Nd(1, own) < 3 || Nd(0, own) < 3 || NeutralTotal() < 3) return 0;
      const int32_t e0 = Xd(0, own), e1 = Xd(1, own), e2 = Xd(2, own), en = Xd(0, kNeutral);
      const int32_t w1 = Vd(1, own), w2 = Vd(2, own);
      if (e0 <= 50) return e1 > 50 && e2 > 50 ? -3 : 0;
      // With e0 60, en 60, e1 40 and points of 70 and 50, the sum 120 grades as 3. With e0 60, en
      // 40, e1 60, e2 40 and w2 50, only w2 is graded and gives 1.
      if (en > 50 && e1 < 50) return Grade(w1 + w2);
      if (e1 <= 50) return 0;
      if (e2 < 50) return Grade(w2);
      return e2 > 50 ? -3 : 0;
    }
    case 7:
      for (int l = 0; l < 3; ++l) {
        if (Nb(l, own) < 3) return a;
        if (Xb(l, own) < 50 && Vb(l, own) > 50) a += Xb(l, kNeutral) > 50 ? 2 : 1;
        if (a >= 4) return a;
      }
      return a;
    case 9:
      if (Nd(0, enemy) < 3) return 0;
      // Without victory points in the enemy's depth 0 row its exposure and move cost do not count
      // at all. With the neutral part the score runs from -2 to 6.
      a = Vd(0, enemy) > 0 ? (Xd(0, enemy) > 50) + (Md(0, enemy) > 50) : -1;
      if (NeutralTotal() < 3) return a;
      a += Vd(0, kNeutral) > 0 ? 2 : -1;
      if (Xd(0, kNeutral) < 50) ++a;
      if (Md(0, kNeutral) > 50) ++a;
      return a;
    case 10:
      if (N(1, 0, enemy) >= 3) {
        a = V(1, 0, enemy) > 0 ? 2 * (X(1, 0, enemy) > 50) + (M(1, 0, enemy) > 50) : -1;
        if (X(0, 0, enemy) < 50) ++a;
        if (X(2, 0, enemy) < 50) ++a;
      }
      if (Nn(1) >= 3) return a;
      if (Vn(1) > 0) a += 2;
      if (Xn(1) < 50) ++a;
      if (Mn(1) > 50) ++a;
      if (Nn(0) >= 3 && Xn(0) > 50) ++a;
      if (Nn(2) >= 3 && Xn(2) > 50) ++a;
      return a;
    case 11:
      if (N(1, 0, enemy) >= 3) a = V(1, 0, enemy) > 0 ? 2 * (X(1, 0, enemy) > 50) + (M(1, 0, enemy) > 50) : -2;
      for (int f : {0, 2}) {
        if (Nn(f) >= 3) a += (Vn(f) > 0 ? 1 : 0) + (Xn(f) < 50 ? 2 : 0) + (Mn(f) > 50 ? 1 : 0);
        if (N(f, 0, enemy) >= 3) a += (X(f, 0, enemy) > 50 ? 1 : 0) + (M(f, 0, enemy) < 50 ? 1 : 0);
      }
      return a;
    case 12:
    case 16:
    case 13:
    case 15: {
      // Decides which exposure of the neutral cell before the base earns a point: below 50 for
      // plans 13 and 15, above 50 for 12 and 16. The better flank alone gives the score.
      const bool covered = plan == 13 || plan == 15;
      const int32_t l = Flank(0, own, enemy, covered), r = Flank(2, own, enemy, covered);
      return l > r ? l : r;
    }
    case 14:
      // Both flanks are added, so a poor one pulls down a good one. Neutral ground with 150
      // points, exposure 60 and cost 40 gives 0 - 1 - 1 = -2.
      for (int f : {0, 2}) {
        if (Nb(f, enemy) + Nn(f) < 3) continue;
        if (Nn(f) >= 3) a += (Vn(f) < 100 ? 1 : 0) + (Xn(f) < 50 ? 1 : -1) + (Mn(f) > 50 ? 1 : -1);
        if (Nb(f, enemy) >= 3)
          a += (Vb(f, enemy) < 100 ? 1 : 0) + (Xb(f, enemy) < 50 ? 1 : -1) + (Mb(f, enemy) > 50 ? 1 : 0);
      }
      if (N(1, 0, own) < 3) return a;
      if (X(1, 0, own) < 50) ++a;
      if (Nn(1) < 3) return a;
      if (Xn(1) > 50) ++a;
      return a;
    case 17:
      if (Nb(1, enemy) >= 3) {
        const int32_t v = Vb(1, enemy);
        a = v < 100 ? 3 : v < 200 ? 1 : -2;
        a += Xb(1, enemy) < 50 ? 2 : -1;
        if (Mb(1, enemy) > 50) ++a;
      }
      if (Nn(1) >= 3) return a;
      a += Vn(1) < 100 ? 1 : -1;
      if (Xn(1) < 50) ++a;
      if (Mn(1) > 50) ++a;
      return a;
    default:
      return 0;
  }
}
}  // namespace

void ai_DrawAllowedPlans(SideDoctrine& d) {
  for (int p = 0; p < kCommanderPlans; ++p)
    d.planAllowed[p] = ai_Random() % 10 < kClassThreshold[ai_PlanGroup(p)] + d.planLatitude ? 1 : 0;
}

// Plans 0 and 8 have no ground score and give 0, as does a number out of range. The scores are
// small enough for int8_t.
int8_t ai_EvaluateSituation(int32_t side, int32_t other, int32_t plan) {
  if (plan <= 0 || plan == 8 || plan >= kCommanderPlans) return 0;
  return int8_t(Evaluate(side, other, plan));
}

// Starting at -1 makes negative scores lose even when nothing else is left; the answer is then
// plan 0. An allowed plan can also fall below 0, for example with draw 0, preference 0 and ground
// -3.
uint8_t ai_BestPlan(const int8_t scores[kCommanderPlans]) {
  int8_t best = -1;
  for (int p = 0; p < kCommanderPlans; ++p)
    if (scores[p] > best) best = scores[p];
  if (best < 0) return 0;
  int n = 0;
  for (int p = 0; p < kCommanderPlans; ++p) n += scores[p] == best;
  // A number is drawn only for a real tie, and r then picks the r-th of the tied plans, counted
  // from 0.
  const int r = n > 1 ? ai_Random() % n : 0;
  for (int p = 0, k = 0; p < kCommanderPlans; ++p)
    if (scores[p] == best && k++ == r) return uint8_t(p);
  return 0;
}

// Posture must be 0 to 4, since it indexes the preference tables unchecked. Postures 0 to 2 admit
// plans 8 to 17 and the others 0 to 7. Plans 0 and 8 score a fixed 0, so they serve as the
// fallback when no other plan scores higher.
uint8_t ai_ChoosePlan(int32_t side, int32_t other, int32_t posture, bool replan) {
  const AiCommander& k = ai_Commander();
  int8_t scores[kCommanderPlans];
  for (int p = 0; p < kCommanderPlans; ++p) {
    const bool attacking = posture <= 2;
    if (!k.doctrine[side].planAllowed[p] || (attacking && p <= 7) || (!attacking && p >= 8)) {
      scores[p] = -1;
    } else if (p == 0 || p == 8) {
      scores[p] = 0;
    } else {
      const int8_t pref = replan ? kReplanPreference[posture][p] : kFirstPreference[posture][p];
      // A draw of 4, preference 3 and ground 3 make 10. On a re-plan the current plan gets 5 more,
      // as much as the full span of the draw, which favours keeping it.
      int32_t s = ai_Random() % 6 + pref + ai_EvaluateSituation(side, other, p);
      if (replan && p == k.currentPlan[side]) s += 5;
      scores[p] = int8_t(s);
    }
  }
  return ai_BestPlan(scores);
}

void ai_FirstPlanChoice(int32_t side, int32_t other, int32_t posture) {
  AiCommander& k = ai_Commander();
  // The side is checked first because the next check already writes to currentPlan[side].
  if (side < 0 || side > 1) return;
  if (other < 0 || other > 1 || posture < 0 || posture > 4) {
    k.currentPlan[side] = 0;
    return;
  }
  k.currentPlan[side] = ai_ChoosePlan(side, other, posture, false);
  // Neither call is passed the plan, so it is stored before they run.
  ai_FirstPlanMissions(uint8_t(side));
  ai_PlanGeometry(uint8_t(side), uint8_t(other));
}

void ai_Replan(int32_t side, int32_t other, int32_t posture) {
  AiCommander& k = ai_Commander();
  if (side < 0 || side > 1) return;
  if (posture < 0 || posture > 4 || other < 0 || other > 1) {
    k.currentPlan[side] = 0;
    return;
  }
  const uint8_t previous = k.currentPlan[side];
  k.currentPlan[side] = ai_ChoosePlan(side, other, posture, true);
  // An unchanged plan leaves the groups at their present missions.
  if (k.currentPlan[side] == previous) return;
  for (CommanderGroup& g : k.groups[side]) {
    // Held-back groups and those on missions 3 or 7 carry on under the new plan. The others are
    // cleared first and marked afterwards, so that the clearing cannot undo the mark.
    if (g.heldBack || g.mission == 3 || g.mission == 7) continue;
    ai_ClearGroupMission(g);
    g.mission = kMissionToIssue;
  }
}
