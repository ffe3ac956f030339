// Reader of the resource file and its built-in module.
#include "platform/resource/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/loader/loader.h"

namespace pf {

// Parses a line-based text file into numbered strings, accelerator tables, dialogs and cursors,
// and looks them up. rsc_OpenLibrary goes through the loader: g_registration registers Lookup for
// the built-in module, Lookup hands out Attach, and Attach reads the file and gives its text to
// rsc_Parse. The result is a complete library or null. Its tables are only read afterwards, so
// pointers from the rsc_Find functions stay valid until the library is freed.
struct ResourceLibrary {
  std::map<int, std::string> strings;
  std::map<int, std::vector<AcceleratorEntry>> accelerators;
  std::map<int, DialogTemplate> dialogs;
  std::map<int, CursorImage> cursors;
};

const char* rsc_FileName() { return "QVResource.txt"; }

std::string rsc_Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. A character other than n, t
    // or r stands for itself, which is how a doubled backslash becomes one.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string rsc_Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

namespace {

bool ParseInt(std::istringstream& in, int* out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  // Base 0 takes decimal, hex and octal: 65 and 0x41 are equal, and 010 is 8. The whole word must
  // be a number, so 12px fails.
  long v = std::strtol(word.c_str(), &end, 0);
  if (!end || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  size_t start = rest.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : rest.substr(start);
}

bool ParseKind(const std::string& word, ControlKind* kind) {
  static const std::pair<const char*, ControlKind> kinds[] = {
      {"static", ControlKind::Static},         {"edit", ControlKind::Edit},   {"button", ControlKind::Button},
      {"default", ControlKind::DefaultButton}, {"check", ControlKind::Check}, {"list", ControlKind::List},
      {"radio", ControlKind::Radio},           {"frame", ControlKind::Frame}};
  for (const auto& [name, k] : kinds)
    if (word == name) {
      *kind = k;
      return true;
    }
  return false;
}

}  // namespace

ResourceLibrary* rsc_Parse(const std::string& text, std::string* error) {
  auto lib = std::make_unique<ResourceLibrary>();
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  // section decides how a line is read; current is the number of the open block's entry and means
  // nothing at kTop.
  enum { kTop, kAccel, kDialog, kCursor } section = kTop;
  int current = 0;
  // Names the line being read. The return that follows destroys lib, and with it everything parsed
  // so far.
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return nullptr;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream in(line.substr(start));
    std::string head;
    in >> head;
    // Tested before the sections, so END closes any kind of block and is not taken for a cursor
    // row or a control.
    if (head == "END") {
      if (section == kTop) return fail("END outside a block");
      if (section == kCursor && lib->cursors[current].pixels.size() != size_t(kCursorSide * kCursorSide))
        return fail("cursor without 32 rows");
      section = kTop;
      continue;
    }
    if (section == kCursor) {
      CursorImage& c = lib->cursors[current];
      if (head.size() != size_t(kCursorSide) || c.pixels.size() >= size_t(kCursorSide * kCursorSide))
        return fail("bad cursor row");
      for (char ch : head) {
        if (ch != '.' && ch != 'X' && ch != 'o') return fail("bad cursor pixel");
        // Rows are appended in file order, so the pixel at column x of row y is at index y *
        // kCursorSide + x.
        c.pixels.push_back(ch == 'X' ? kCursorBlack : ch == 'o' ? kCursorWhite : kCursorClear);
      }
      continue;
    }
    if (section == kAccel) {
      AcceleratorEntry e;
      std::string mods;
      // The first word is the key code, which head has already consumed, so the line is read
      // again. A one-word line leaves the end-of-input flag set, and str alone does not reset it.
      in.str(line.substr(start));
      in.clear();
      // "0x41 CS 100" gives key 65 with ctrl and shift, and command 100. A lone "-" stands for no
      // modifiers.
      if (!ParseInt(in, &e.virtualKey) || !(in >> mods) || !ParseInt(in, &e.command)) return fail("bad accelerator");
      if (mods != "-")
        for (char c : mods) {
          if (c == 'C')
            e.ctrl = true;
          else if (c == 'S')
            e.shift = true;
          else if (c == 'A')
            e.alt = true;
          else
            return fail("bad accelerator modifier");
        }
      lib->accelerators[current].push_back(e);
      continue;
    }
    if (section == kDialog) {
      DialogControl c;
      if (!ParseKind(head, &c.kind)) return fail("bad control kind");
      if (!ParseInt(in, &c.id) || !ParseInt(in, &c.x) || !ParseInt(in, &c.y) || !ParseInt(in, &c.width) ||
          !ParseInt(in, &c.height))
        return fail("bad control");
      c.text = rsc_Unescape(Rest(in));
      lib->dialogs[current].controls.push_back(std::move(c));
      continue;
    }
    if (head == "S") {
      int n;
      if (!ParseInt(in, &n) || n <= 0) return fail("bad string number");
      if (lib->strings.count(n)) return fail("string number given twice");
      std::string rest;
      std::getline(in, rest);
      // Only the separating space is dropped; further ones belong to the string. Three spaces
      // before Hi leave two in the text, whereas Rest, used for titles and controls, would drop
      // them all.
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      lib->strings[n] = rsc_Unescape(rest);
    } else if (head == "ACCEL") {
      if (!ParseInt(in, &current)) return fail("bad accelerator table number");
      // The lookup creates the table, so a block without entries can still be found. A repeated
      // number adds to its table, while strings, dialogs and cursors refuse a repeat.
      lib->accelerators[current];
      section = kAccel;
    } else if (head == "DIALOG") {
      DialogTemplate d;
      if (!ParseInt(in, &d.id) || !ParseInt(in, &d.width) || !ParseInt(in, &d.height)) return fail("bad dialog");
      d.title = rsc_Unescape(Rest(in));
      current = d.id;
      if (lib->dialogs.count(current)) return fail("dialog given twice");
      lib->dialogs[current] = std::move(d);
      section = kDialog;
    } else if (head == "CURSOR") {
      CursorImage c;
      if (!ParseInt(in, &c.number) || !ParseInt(in, &c.hotX) || !ParseInt(in, &c.hotY) || c.hotX < 0 || c.hotY < 0 ||
          c.hotX >= kCursorSide || c.hotY >= kCursorSide)
        return fail("bad cursor");
      current = c.number;
      if (lib->cursors.count(current)) return fail("cursor given twice");
      lib->cursors[current] = std::move(c);
      section = kCursor;
    } else {
      return fail("unknown record");
    }
  }
  // A block cut off by the end of the text has not passed the checks made at END.
  if (section != kTop) return fail("block not ended");
  return lib.release();
}

void rsc_Free(ResourceLibrary* library) { delete library; }

namespace {

// The built-in module answers "rsc_Attach" with a function that reads the file, as a library's
// attach step would; a failed attach makes the load fail.
using AttachFn = ResourceLibrary* (*)(long* error);

ResourceLibrary* Attach(long* error) {
  const char* env = std::getenv("QV5_RESOURCE_FILE");
  std::string path = env && *env ? env : ldr_ProgramFolder() + "/" + rsc_FileName();
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives the loader's missing-module code, so the caller sees the
  // same failure as for an absent library.
  if (!in) {
    *error = kLdrModuleNotFound;
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  ResourceLibrary* lib = rsc_Parse(text.str(), &why);
  if (!lib) {
    // The error code has no room for the line number and reason, so they go to stderr.
    std::fprintf(stderr, "QV5: %s: %s\n", path.c_str(), why.c_str());
    *error = kRscBadFormat;
  }
  // On success *error is not written, so success shows only in the pointer.
  return lib;
}

void* Lookup(const char* name, int ordinal) {
  if (name && std::strcmp(name, "rsc_Attach") == 0) return reinterpret_cast<void*>(&Attach);
  return nullptr;
}

// The constructor runs during static initialisation, so the module is registered without a call
// from the program.
struct Registration {
  Registration() { ldr_RegisterBuiltin("QVResourceDLL", &Lookup); }
} g_registration;

}  // namespace

ResourceLibrary* rsc_OpenLibrary(const char* moduleName, long* lastError) {
  long dummy = 0;
  // Attach writes through its pointer unchecked, so a null lastError is replaced by a local.
  long* err = lastError ? lastError : &dummy;
  Module* m = ldr_Open(moduleName);
  if (!m) {
    *err = ldr_LastError();
    return nullptr;
  }
  auto attach = reinterpret_cast<AttachFn>(ldr_Entry(m, "rsc_Attach"));
  ldr_Close(m);
  if (!attach) {
    *err = kLdrEntryNotFound;
    return nullptr;
  }
  return attach(err);
}

void rsc_CloseLibrary(ResourceLibrary* library) { rsc_Free(library); }

const CursorImage* rsc_FindCursor(const ResourceLibrary* library, int number) {
  if (!library) return nullptr;
  auto it = library->cursors.find(number);
  return it == library->cursors.end() ? nullptr : &it->second;
}

int rsc_LoadString(const ResourceLibrary* library, int n, char* buf, int size) {
  // Bad arguments leave buf untouched, while an unknown number empties it. Both return 0, as does
  // a stored string that is empty.
  if (!library || !buf || size <= 0) return 0;
  buf[0] = 0;
  auto it = library->strings.find(n);
  if (it == library->strings.end()) return 0;
  int len = static_cast<int>(it->second.size());
  // One byte is kept for the terminator: Hello with size 4 becomes Hel and returns 3.
  if (len > size - 1) len = size - 1;
  std::memcpy(buf, it->second.data(), static_cast<size_t>(len));
  buf[len] = 0;
  return len;
}

const DialogTemplate* rsc_FindDialog(const ResourceLibrary* library, int id) {
  if (!library) return nullptr;
  auto it = library->dialogs.find(id);
  return it == library->dialogs.end() ? nullptr : &it->second;
}

// Null means no table has this number; a table without entries gives an empty vector.
const std::vector<AcceleratorEntry>* rsc_FindAccelerators(const ResourceLibrary* library, int id) {
  if (!library) return nullptr;
  auto it = library->accelerators.find(id);
  return it == library->accelerators.end() ? nullptr : &it->second;
}

}  // namespace pf
