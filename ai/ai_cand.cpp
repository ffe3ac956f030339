// Position candidate lists: building over a block rectangle, the stable bucket sort and the trimming,
// search and removal operations.
#include "ai/ai_cand.h"

#include <new>
#include <vector>

namespace {
// The sort seeds its running maximum and minimum with -14000 and 14000, so a score held within
// this limit replaces both seeds.
constexpr int16_t kScoreLimit = 13999;

bool SamePlace(const PositionCandidate& c, const MapLocation& l) {
  return c.location.blockColumn == l.blockColumn && c.location.blockRow == l.blockRow;
}

int16_t KeyOf(const PositionCandidate& c, int32_t key) { return key == 0 ? c.score : key == 1 ? c.score1 : c.score2; }

// Frees the candidates from c to the end.
void FreeFrom(PositionCandidate* c) {
  while (c) {
    PositionCandidate* n = c->next;
    delete c;
    c = n;
  }
}
}  // namespace

// When memory runs out the old head comes back unchanged, so the list survives and the caller can
// notice the failure only by comparing heads. The caller must store the result, since the new
// candidate sits in front.
PositionCandidate* ai_NewCandidate(PositionCandidate* head, const MapLocation& location) {
  auto* c = new (std::nothrow) PositionCandidate;
  if (!c) return head;
  loc_CopyValue(c->location, location);
  c->next = head;
  return c;
}

void ai_FreeCandidates(PositionCandidate* head) { FreeFrom(head); }

// Pushing to the front reverses the scan: columns 2..3 with rows 5..6 give (3,6), (3,5), (2,6),
// (2,5). A rectangle whose minimum exceeds its maximum also gives null, so null alone does not
// prove an allocation failure.
PositionCandidate* ai_CandidatesInRect(const BlockRect& rect) {
  PositionCandidate* head = nullptr;
  for (int c = rect.columnMin; c <= rect.columnMax; ++c)
    for (int r = rect.rowMin; r <= rect.rowMax; ++r) {
      auto* n = new (std::nothrow) PositionCandidate;
      if (!n) {
        FreeFrom(head);
        return nullptr;
      }
      loc_InitFromBlock(n->location, int8_t(c), int8_t(r), -1, 5, nullptr);
      n->next = head;
      head = n;
    }
  return head;
}

int32_t ai_CountCandidates(const PositionCandidate* head) {
  int32_t n = 0;
  for (; head; head = head->next) ++n;
  return n;
}

PositionCandidate* ai_FindCandidate(PositionCandidate* head, const MapLocation& location) {
  for (; head; head = head->next)
    if (SamePlace(*head, location)) return head;
  return nullptr;
}

PositionCandidate* ai_RemoveCandidateAt(PositionCandidate* head, const MapLocation& location) {
  if (PositionCandidate* c = ai_FindCandidate(head, location)) c->mark = 1;
  // The link is the pointer that leads to the current candidate, at first the local head, so
  // removing the first one needs no special case.
  PositionCandidate** link = &head;
  while (*link) {
    PositionCandidate* c = *link;
    if (c->mark) {
      *link = c->next;
      delete c;
    } else {
      link = &c->next;
    }
  }
  return head;
}

PositionCandidate* ai_SortCandidates(PositionCandidate* head, int32_t direction, int32_t key) {
  if ((direction != 0 && direction != 1) || key < 0 || key > 2) return head;
  if (!head || !head->next) return head;
  int16_t largest = -14000, smallest = 14000;
  for (PositionCandidate* c = head; c; c = c->next) {
    // The clamp is written back to the candidate whichever key is sorted on: a score of 20000
    // stays 13999 afterwards.
    if (c->score <= -14000) c->score = -kScoreLimit;
    if (c->score >= 14000) c->score = kScoreLimit;
    const int16_t k = KeyOf(*c, key);
    if (k > largest) largest = k;
    if (k < smallest) smallest = k;
  }
  // Keys 1 and 2 are not clamped. If they are all at or above 14000, or all at or below -14000,
  // one seed is left standing and the list returns in its old order.
  if (smallest == 14000 || largest == -14000) return head;
  std::vector<PositionCandidate*> buckets;
  try {
    // One bucket per possible key value: keys -3, 0 and 4 need 8 buckets, with -3 at index 0 and 4
    // at index 7.
    buckets.assign(size_t(largest - smallest + 1), nullptr);
  } catch (const std::bad_alloc&) {
    // No link has been changed yet, so the caller gets the whole list back, unsorted.
    return head;
  }
  // Each bucket takes its candidates in reverse list order; pushing them to the front of the result
  // again restores it, so equal keys keep their order in both directions.
  for (PositionCandidate* c = head; c;) {
    PositionCandidate* n = c->next;
    PositionCandidate*& b = buckets[size_t(KeyOf(*c, key) - smallest)];
    c->next = b;
    b = c;
    c = n;
  }
  PositionCandidate* result = nullptr;
  const int count = int(buckets.size());
  for (int i = 0; i < count; ++i) {
    // The bucket visited last ends up in front, so direction 1 walks from the smallest key up to
    // leave the largest first.
    PositionCandidate* c = buckets[size_t(direction == 1 ? i : count - 1 - i)];
    while (c) {
      PositionCandidate* n = c->next;
      c->next = result;
      result = c;
      c = n;
    }
  }
  return result;
}

// Each run is cut out, sorted as a list of its own and spliced back. Scores 9, 7, 7, 4 with score1
// 1, 3, 8, 2, direction 1 and key 1 swap only the two sevens.
PositionCandidate* ai_SortCandidateTies(PositionCandidate* head, int32_t direction, int32_t key) {
  PositionCandidate** link = &head;
  while (*link) {
    PositionCandidate* first = *link;
    PositionCandidate* last = first;
    while (last->next && last->next->score == first->score) last = last->next;
    PositionCandidate* after = last->next;
    if (last != first) {
      // Without this end mark the sort would run on into the candidates after the run.
      last->next = nullptr;
      PositionCandidate* sorted = ai_SortCandidates(first, direction, key);
      *link = sorted;
      // The sort may have put another candidate last, so the end has to be found again before the
      // rest is joined on.
      PositionCandidate* end = sorted;
      while (end->next) end = end->next;
      end->next = after;
      link = &end->next;
    } else {
      link = &first->next;
    }
  }
  return head;
}

PositionCandidate* ai_KeepFirstCandidates(PositionCandidate* head, int16_t count) {
  if (count <= 0) {
    FreeFrom(head);
    return nullptr;
  }
  PositionCandidate* c = head;
  // c already stands on the first kept candidate, hence the start at 1: a count of 3 takes two
  // steps. A list shorter than the count runs out with c null and loses nothing.
  for (int16_t i = 1; c && i < count; ++i) c = c->next;
  if (c) {
    FreeFrom(c->next);
    c->next = nullptr;
  }
  return head;
}

// The walk stops at the first score not above the threshold and frees everything behind it, so the
// list should be sorted with the highest score first. Scores 8, 5, 2, 6 with threshold 4 leave 8,
// 5.
PositionCandidate* ai_KeepCandidatesAbove(PositionCandidate* head, int16_t threshold) {
  if (!head) return nullptr;
  if (head->score <= threshold) {
    FreeFrom(head);
    return nullptr;
  }
  PositionCandidate* c = head;
  while (c->next && c->next->score > threshold) c = c->next;
  FreeFrom(c->next);
  c->next = nullptr;
  return head;
}

// Tests each candidate by itself, so order does not matter: 8, 5, 2, 6 with threshold 4 leave 8,
// 5, 6.
PositionCandidate* ai_DropCandidatesAtOrBelow(PositionCandidate* head, int16_t threshold) {
  PositionCandidate** link = &head;
  while (*link) {
    PositionCandidate* c = *link;
    if (c->score <= threshold) {
      *link = c->next;
      delete c;
    } else {
      link = &c->next;
    }
  }
  return head;
}
