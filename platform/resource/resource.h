// The resource library stand-in: a plain-text resource file in the program's folder holding the
// string table, dialog templates and accelerator tables, opened under the library name through
// the loader.
//
// File format (UTF-8/Latin-1 text, one record per line, '#' lines are comments):
//   S <number> <text>                      a string; escapes \n \t \\ ; at most 511 characters
//   ACCEL <table>                          an accelerator table, ended by END:
//     <vk> <modifiers> <command>           modifiers: any of C S A joined, or -
//   DIALOG <template> <width> <height> <title...>
//     <kind> <id> <x> <y> <width> <height> <text...>
//                                          kind: static, edit, button, default, check, list
//                                          (drop-down list), radio, frame
//   END
//   CURSOR <number> <hot x> <hot y>        a 32x32 cursor image of the program, 32 rows of 32
//     <row>                                characters: '.' clear, 'X' black, 'o' white
//   END
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

constexpr long kRscBadFormat = 193;  // the file exists but cannot be read as a resource file

struct AcceleratorEntry {
  int virtualKey = 0;
  bool ctrl = false, shift = false, alt = false;
  int command = 0;
};

enum class ControlKind : uint8_t { Static, Edit, Button, DefaultButton, Check, List, Radio, Frame };

struct DialogControl {
  ControlKind kind = ControlKind::Static;
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;
};

struct DialogTemplate {
  int id = 0;
  int width = 0, height = 0;
  std::string title;
  std::vector<DialogControl> controls;
};

// A cursor image: 32 x 32 pixels, row by row, each kCursorClear, kCursorBlack or kCursorWhite.
constexpr int kCursorSide = 32;
enum : uint8_t { kCursorClear = 0, kCursorBlack = 1, kCursorWhite = 2 };
struct CursorImage {
  int number = 0;
  int hotX = 0, hotY = 0;
  std::vector<uint8_t> pixels;  // kCursorSide x kCursorSide
};

struct ResourceLibrary;

// Parses resource text; on failure returns null with *error describing the first bad line.
ResourceLibrary* rsc_Parse(const std::string& text, std::string* error);
void rsc_Free(ResourceLibrary* library);

// Opens the library by its module name through the loader ("QVResourceDLL" reads
// <program folder>/QVResource.txt, or QV5_RESOURCE_FILE when set). Null with *lastError set to the
// loader's code, or kRscBadFormat for a damaged file (the reason is also written to stderr).
ResourceLibrary* rsc_OpenLibrary(const char* moduleName, long* lastError);
void rsc_CloseLibrary(ResourceLibrary* library);

// Copies string n into buf (at most size - 1 characters, terminated); returns the number of
// characters copied, 0 when the string does not exist or is empty.
int rsc_LoadString(const ResourceLibrary* library, int n, char* buf, int size);
const DialogTemplate* rsc_FindDialog(const ResourceLibrary* library, int id);
const std::vector<AcceleratorEntry>* rsc_FindAccelerators(const ResourceLibrary* library, int id);
// The program's cursor image of a resource number; null when the library holds none.
const CursorImage* rsc_FindCursor(const ResourceLibrary* library, int number);

// The resource file's name in the program's folder.
const char* rsc_FileName();
// Escapes for the text form (\n \t \\) and back.
std::string rsc_Unescape(const std::string& text);
std::string rsc_Escape(const std::string& text);

}  // namespace pf
