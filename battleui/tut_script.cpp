// The lesson script reader: a forward-only reader of marker entries ("!" command, "#" comment,
// "*" data, "?" separator, "[" section header), one section at a time.
#include <cstdlib>
#include <cstring>
#include <string>

#include "battleui/ord.h"
#include "battleui/tut.h"
#include "battleui/ui_services.h"
#include "data/db.h"
#include "data/report.h"
#include "map/map_types.h"
#include "platform/fs/fs.h"
#include "shell/dlg.h"
#include "shell/file.h"

namespace {

// Walks a lesson script as a stream and turns its sections into text sections, team placements and
// lesson records. The functions share one reader, which holds the open stream, the last marker
// found and a section header that was read but not yet claimed. After an entry's text is taken,
// the next marker is fetched at once, so each parsing step starts with the marker known and the
// stream just behind it. tut_OpenScript must come first, and the sections are then asked for in
// script order, because a header of another kind stays pending and blocks the search.
constexpr int kEnd = -1;
enum : int32_t { kNone = 0, kIntro = 1, kOuttro = 2, kBegin = 3, kEndLesson = 4, kDeploy = 5 };

struct Reader {
  std::FILE* file = nullptr;
  int marker = kEnd;
  // Kind of a header already consumed from the stream but not yet claimed by FindSection; kNone
  // when no header waits.
  int32_t pending = kNone;
} g;

bool IsMarker(int c) { return c == '!' || c == '#' || c == '*' || c == '?' || c == '['; }

// A missing file reads as the end, so the parsing functions find nothing when no script is open. A
// 0xFF byte ends the script just like a real end of file.
int Get() {
  if (!g.file) return kEnd;
  const int c = std::fgetc(g.file);
  return c == EOF || c == 0xFF ? kEnd : c;
}

// Anything between entries is skipped, so blank lines and stray text are harmless. The stream is
// left just behind the marker, where Take continues.
void tut_ReadChar() {
  int c = Get();
  while (c != kEnd && !IsMarker(c)) c = Get();
  g.marker = c;
}

// The rest of the current line, its line end included, at most limit - 1 characters.
std::string Take(int limit) {
  std::string s;
  // Take(100) returns at most 99 characters. What remains of a longer line stays in the stream,
  // where tut_ReadChar scans it for markers.
  while (static_cast<int>(s.size()) < limit - 1) {
    const int c = Get();
    if (c == kEnd) break;
    s.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return s;
}

void SkipComments() {
  while (g.marker == '#') {
    Take(100);
    tut_ReadChar();
  }
}

// Consumes a header line and moves on to the first marker of the section body, leaving the kind in
// g.pending.
void tut_ReadSectionHeader() {
  if (g.marker != '[') {
    g.pending = kNone;
    return;
  }
  const std::string line = Take(120);
  static const struct {
    const char* word;
    int32_t kind;
  } kKinds[] = {{"INTRO", kIntro},
                {"OUTTRO", kOuttro},
                {"BEGIN LESSON", kBegin},
                {"END LESSON", kEndLesson},
                {"DEPLOY", kDeploy}};
  // The section word may stand anywhere in the line, and the first match wins. A header with none
  // of the words leaves g.pending as it was.
  for (const auto& k : kKinds)
    if (line.find(k.word) != std::string::npos) {
      g.pending = k.kind;
      break;
    }
  tut_ReadChar();
}

// Whitespace-separated words; numbers read as decimal whole numbers, a non-number as 0.
struct Words {
  std::string w[8];
  int n = 0;
  // Words past the eighth are dropped. When a word runs to the end of the line, i becomes npos and
  // the next search ends the loop.
  explicit Words(const std::string& line) {
    size_t i = 0;
    while (n < 8) {
      i = line.find_first_not_of(" \t\r\n", i);
      if (i == std::string::npos) break;
      const size_t e = line.find_first_of(" \t\r\n", i);
      w[n++] = line.substr(i, e == std::string::npos ? std::string::npos : e - i);
      i = e;
    }
  }
  int32_t Number(int k) const {
    if (k >= n) return 0;
    char* end = nullptr;
    const long v = std::strtol(w[k].c_str(), &end, 10);
    // The whole word must convert: "12" gives 12, "-5" gives -5, while "12x" stops at the x and
    // gives 0. Callers can't tell a missing or malformed number from a written 0.
    return end && *end == '\0' ? static_cast<int32_t>(v) : 0;
  }
};

// Finds the tested keyword the word contains, in the table's order.
template <size_t N>
int32_t Keyword(const char* word, const std::pair<const char*, int32_t> (&table)[N]) {
  // The match is a substring test, so a keyword that contains another must stand before it in the
  // table. A null word or one without a keyword gives 0.
  if (!word) return 0;
  for (const auto& k : table)
    if (std::strstr(word, k.first)) return k.second;
  return 0;
}

void CopyLine(char* out, size_t size, const std::string& line) { std::snprintf(out, size, "%s", line.c_str()); }

// Reads "!" entries into the slots from base (room for cap); POPUP text lines follow their command.
int32_t ReadCommands(LessonRecord* lesson, int32_t base, int32_t cap) {
  int32_t count = 0;
  for (;;) {
    if (g.marker == '#') {
      Take(100);
      tut_ReadChar();
      continue;
    }
    // Any other marker, the end included, closes the list. It stays in g.marker for the caller,
    // which drops it before reading the next list.
    if (g.marker != '!') return count;
    const Words words(Take(120));
    LessonCommand scratch;
    // Entries beyond cap are still parsed, into the scratch record, so that the stream moves past
    // them and their popup text.
    LessonCommand& c = count < cap ? lesson->commands[base + count] : scratch;  // extras are ignored
    c = LessonCommand{};
    c.code = tut_ParseLessonCommand(words.n ? words.w[0].c_str() : "");
    c.p1 = words.Number(1);
    c.p2 = words.Number(2);
    c.p3 = words.Number(3);
    c.p4 = words.Number(4);
    tut_ReadChar();
    // Popup text is the run of "*" entries after the command. Lines beyond kLessonPopupLines are
    // read but not stored, and the first marker other than "#" or "*" goes back to the outer loop.
    if (c.code == kLcPopup) {
      for (;;) {
        if (g.marker == '#') {
          Take(100);
        } else if (g.marker == '*') {
          const std::string line = Take(kLessonLineBytes);
          if (c.textCount < kLessonPopupLines) CopyLine(c.text[c.textCount++], kLessonLineBytes, line);
        } else {
          break;
        }
        tut_ReadChar();
      }
    }
    if (count < cap) ++count;
  }
}

// Finds the header of the wanted section (already read or next) and consumes it. A header of
// another section already read waits for its own reader: nothing is consumed then.
bool FindSection(int32_t wanted) {
  if (g.marker == kEnd) return false;
  if (g.pending != wanted) {
    // A pending header of another kind is kept, so asking for a section out of order returns false
    // without losing the place.
    if (g.pending != kNone) return false;
    SkipComments();
    if (g.marker != '[') return false;
    tut_ReadSectionHeader();
    if (g.pending != wanted) return false;
  }
  g.pending = kNone;
  return true;
}

// The entry that ended a list or part is taken and ignored.
void DropEntry() {
  // At the end of the script this does nothing, so a truncated lesson runs through the remaining
  // steps with empty lists.
  Take(100);
  tut_ReadChar();
}

}  // namespace

int32_t tut_ParsePlayerAction(const char* word) {
  // MOVE_FAST must stay before MOVE, since the shorter word is found inside the longer one.
  static const std::pair<const char*, int32_t> kActions[] = {{"MOVE_FAST", kLaMoveFast},
                                                             {"MOVE", kLaMove},
                                                             {"SNEAK", kLaSneak},
                                                             {"FIRE", kLaFire},
                                                             {"FR_MV_MARKER", kLaMarker},
                                                             {"DEFEND", kLaDefend},
                                                             {"SMOKE", kLaSmoke},
                                                             {"HIDE", kLaHide},
                                                             {"SELECT_TEAM", kLaSelectTeam},
                                                             {"SCROLL_MAP", kLaScrollMap},
                                                             {"SPACE_BAR", kLaSpaceBar},
                                                             {"BARRAGE", kLaBarrage},
                                                             {"AIR_STRIKE", kLaAirStrike}};
  return Keyword(word, kActions);
}

int32_t tut_ParseLessonCommand(const char* word) {
  // ARROW_TEAM and REMOVE_ARROW both contain ARROW, and CENTER_TEAM contains CENTER, so the longer
  // words have to come first.
  static const std::pair<const char*, int32_t> kCommands[] = {{"ARROW_TEAM", kLcArrowTeam},
                                                              {"REMOVE_ARROW", kLcRemoveArrow},
                                                              {"ARROW", kLcArrow},
                                                              {"POPUP", kLcPopup},
                                                              {"CENTER_TEAM", kLcCenterTeam},
                                                              {"CENTER", kLcCenter},
                                                              {"TEAM_FIRE", kLcTeamFire},
                                                              {"TEAM_MFAST", kLcTeamMoveFast},
                                                              {"TEAM_SMOKE", kLcTeamSmoke},
                                                              {"TEAM_HIDE", kLcTeamHide},
                                                              {"BARRAGE_ACTIVE", kLcBarrageActive},
                                                              {"AIR_STRIKE_ACTIVE", kLcAirStrikeActive},
                                                              {"CHANGE_VL_CONTROL", kLcChangeControl},
                                                              {"ZOOM_ACTIVE", kLcZoomActive},
                                                              {"ZOOM_INACTIVE", kLcZoomInactive}};
  return Keyword(word, kCommands);
}

bool tut_OpenScript(const char* path) {
  // Closes any script still open and resets the reader, so no marker or pending header carries
  // over.
  tut_CloseScript();
  std::string own;
  if (!path) {
    // The string is held in own because path points into it until the function returns.
    own = ui_Services().lessonScriptPath();
    path = own.c_str();
  }
  g.file = pf::fs_OpenStream(path, "rb");
  if (!g.file) return false;
  // A script is text: one with a zero byte is damaged and refused with its name.
  for (int c = std::fgetc(g.file); c != EOF; c = std::fgetc(g.file)) {
    if (c != 0) continue;
    // The stream is closed and the reader reset before the warning, so later reads find no script.
    tut_CloseScript();
    dlg_Warn(data_FormatWithPath(kTextCannotRead, path).c_str());
    return false;
  }
  // The check for zero bytes ran to the end of the file, so parsing has to start over.
  std::rewind(g.file);
  // The marker is set by hand instead of being read, so a "[" or "*" in the first line can't start
  // an entry.
  g.marker = '#';  // the first line is always a comment
  SkipComments();
  if (g.marker != '[') return true;
  tut_ReadSectionHeader();
  // A header of another kind stays pending, and the first matching section reader picks it up.
  if (g.pending != kDeploy) return true;
  g.pending = kNone;
  for (;;) {
    if (g.marker == '#') {
      DropEntry();
      continue;
    }
    if (g.marker != '*') break;
    const Words w(Take(120));
    tut_ReadChar();
    // "* 1 3 250 2" puts team 3 of side 1 on tile 250 with element 2. Missing numbers read as 0,
    // so they pass the lower bounds below.
    const int32_t side = w.Number(0), index = w.Number(1), tile = w.Number(2), element = w.Number(3);
    // Lines naming no team, a tile off the map or an element outside 0..15 are ignored.
    if (side < 0 || side > 1 || index < 0 || static_cast<size_t>(index) >= g_units.teams[side].size()) continue;
    if (tile < 0 || tile >= g_mapHeader.columns * g_mapHeader.rows || element < 0 || element > 15) continue;
    ord_PlaceTeam(&g_units.teams[side][static_cast<size_t>(index)], static_cast<int16_t>(tile),
                  static_cast<uint8_t>(element));
  }
  return true;
}

// Fills the section from its "*" lines up to the next other marker, which is left for the next
// reader. On false the caller's section is untouched.
bool tut_ReadTextSection(LessonTextSection* section, bool closing) {
  if (!FindSection(closing ? kOuttro : kIntro)) return false;
  *section = LessonTextSection{};
  bool first = true;
  for (;;) {
    if (g.marker == '#') {
      DropEntry();
      continue;
    }
    if (g.marker != '*') return true;
    const std::string line = Take(kLessonTextBytes);
    tut_ReadChar();
    if (first) {
      // The first data line holds the title size instead of text, so "* 24" sets 24 and adds no
      // line.
      section->titleSize = static_cast<int16_t>(Words(line).Number(0));
      first = false;
    } else if (section->lineCount < kLessonTextLines) {
      CopyLine(section->lines[section->lineCount++], kLessonTextBytes, line);
    }
  }
}

// Reads one lesson in fixed order: the action, then the commands, success commands and hints, each
// part ended by an entry that is dropped. The three lists share the commands array, each from its
// own base slot.
bool tut_ReadLesson(LessonRecord* lesson) {
  if (!FindSection(kBegin)) return false;
  *lesson = LessonRecord{};
  DropEntry();  // the entry after the header line
  for (;;) {
    if (g.marker == '#') {
      DropEntry();
      continue;
    }
    if (g.marker != '*') break;
    const Words w(Take(120));
    tut_ReadChar();
    // Each further "*" line overwrites the action and its arguments, so the last one counts.
    lesson->action = tut_ParsePlayerAction(w.n ? w.w[0].c_str() : "");
    lesson->a1 = w.Number(1);
    lesson->a2 = w.Number(2);
    lesson->a3 = w.Number(3);
    lesson->a4 = w.Number(4);
  }
  DropEntry();  // the separator
  lesson->commandCount = ReadCommands(lesson, 0, kLessonCommandSlots);
  DropEntry();
  lesson->successCount = ReadCommands(lesson, kLessonSuccessBase, kLessonSuccessSlots);
  DropEntry();
  lesson->hintCount = ReadCommands(lesson, kLessonHintBase, kLessonHintSlots);
  DropEntry();  // normally the END LESSON header
  SkipComments();
  // Reads the following header ahead, so the next FindSection call finds it pending.
  if (g.marker == '[') tut_ReadSectionHeader();
  return true;
}

// Can be called with no script open; the reset marker then makes each section search fail.
void tut_CloseScript() {
  if (g.file) std::fclose(g.file);
  g = Reader{};
}
