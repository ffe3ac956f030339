// Registry stand-in over a plain-text store file, written through on every set.
#include "platform/registry/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/loader/loader.h"

namespace pf {

namespace {

// Keeps named, typed values in memory and mirrors them in a text file. regkey_Open parses the
// whole file into a RegKey, and regkey_Query answers from that map without touching the disk.
// regkey_Set rewrites the whole file through Serialise and WriteThrough for each changed value.
// Escape and Unescape, like ToHex and ParseHex, must stay matched, or a store written here can no
// longer be read. The caller owns the opened key until regkey_Close.
constexpr const char* kMagic = "QV5 registry key";

struct Value {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// Escapes the bytes that would break the line format: tabs separate fields, newlines end a value,
// and regkey_Open strips a carriage return at a line's end. Bytes from 0x80 up pass unchanged, so
// UTF-8 text stays readable.
std::string Escape(const uint8_t* p, size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else
      out += static_cast<char>(c);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& s, std::vector<uint8_t>* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out->push_back(static_cast<uint8_t>(s[i]));
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\':
        out->push_back('\\');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 'x': {
        // i stands on the x, so both digits exist only while i + 2 is inside the text. \x1f gives
        // 1 * 16 + 15 = 31.
        if (i + 2 >= s.size()) return false;
        const int h = HexDigit(s[i + 1]), l = HexDigit(s[i + 2]);
        if (h < 0 || l < 0) return false;
        out->push_back(static_cast<uint8_t>(h * 16 + l));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

bool ParseHex(const std::string& s, std::vector<uint8_t>* out) {
  out->clear();
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    const int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
    if (h < 0 || l < 0) return false;
    out->push_back(static_cast<uint8_t>(h * 16 + l));
  }
  return true;
}

std::string ToHex(const std::vector<uint8_t>& d) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (uint8_t c : d) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes text to path through a temporary file in the same folder and a rename, with the data
// on disk before the rename.
bool WriteThrough(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The call stands before "&& ok" here and in the next two lines, so each step runs even after a
  // failure. With ok first, a failed write would skip fclose and leak the file.
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  // The store itself is untouched until the rename, so a failure leaves the old file in place and
  // removes only the temporary one.
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string Serialise(const std::string& keyPath, const std::map<std::string, Value>& values) {
  std::string out = std::string(kMagic) + "\nkey " + keyPath + "\n";
  for (const auto& [name, v] : values) {
    out += Escape(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (v.type == kRegString) {
      // Stored without the terminator; one is added back when read.
      size_t n = v.data.size();
      // Drops one zero at most: the bytes a, b, 0 are stored as ab. An earlier zero is data and is
      // written as \x00.
      if (n && v.data[n - 1] == 0) --n;
      out += "\tstring\t" + Escape(v.data.data(), n) + "\n";
    } else if (v.type == kRegBinary) {
      out += "\tbinary\t" + ToHex(v.data) + "\n";
    } else {
      out += "\ttype" + std::to_string(v.type) + "\t" + ToHex(v.data) + "\n";
    }
  }
  return out;
}

}  // namespace

struct RegKey {
  // Fixed at opening, so later writes go to the same file even if QV5_REGISTRY changes.
  std::string path;
  std::string keyPath;
  std::map<std::string, Value> values;
};

std::string regkey_StorePath() {
  if (const char* p = std::getenv("QV5_REGISTRY"); p && *p) return p;
  return ldr_ProgramFolder() + "/" + kRegStoreName;
}

RegKey* regkey_Open(std::string* why) {
  const std::string path = regkey_StorePath();
  auto fail = [&](const std::string& reason) -> RegKey* {
    if (why) *why = path + ": " + reason;
    return nullptr;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("the key does not exist");
  // Owned here until release at the end, so each early fail also frees the partly filled key.
  auto key = std::make_unique<RegKey>();
  key->path = path;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kMagic) return fail("not a registry store (line 1)");
      continue;
    }
    if (number == 2) {
      if (line.rfind("key ", 0) != 0) return fail("damaged at line 2");
      key->keyPath = line.substr(4);
      continue;
    }
    if (line.empty()) continue;
    const size_t a = line.find('\t');
    // Without a first tab there is no second search, because npos + 1 would wrap to 0.
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) return fail("damaged at line " + std::to_string(number));
    std::vector<uint8_t> name;
    Value v;
    // For Name TAB string TAB Joe, a is 4 and b is 11, so the kind is the 6 characters from index
    // 5 and the data is Joe.
    const std::string kind = line.substr(a + 1, b - a - 1), data = line.substr(b + 1);
    bool ok = Unescape(line.substr(0, a), &name) && !name.empty();
    if (ok && kind == "string") {
      ok = Unescape(data, &v.data);
      v.data.push_back(0);
      v.type = kRegString;
    } else if (ok && kind == "binary") {
      ok = ParseHex(data, &v.data);
      v.type = kRegBinary;
    } else if (ok && kind.rfind("type", 0) == 0 && kind.size() > 4 && kind.size() < 14) {
      char* end = nullptr;
      v.type = static_cast<uint32_t>(std::strtoul(kind.c_str() + 4, &end, 10));
      ok = *end == 0 && ParseHex(data, &v.data);
    } else {
      ok = false;
    }
    if (!ok) return fail("damaged at line " + std::to_string(number));
    // When a name appears twice in the file, the later line wins.
    key->values[Text(name)] = std::move(v);
  }
  // Catches an empty file and one that stops after the first line; the loop reports neither.
  if (number < 2) return fail("damaged (no header)");
  return key.release();
}

int32_t regkey_Query(RegKey* key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data) {
  if (!key) return 6;
  const auto it = key->values.find(name);
  if (it == key->values.end()) return 2;
  if (type) *type = it->second.type;
  if (data) *data = it->second.data;
  return 0;
}

bool regkey_Set(RegKey* key, const std::string& name, uint32_t type, const uint8_t* data, size_t size) {
  // An empty name is refused because regkey_Open takes a line without a name as damage and would
  // reject the whole store.
  if (!key || name.empty()) return false;
  Value v;
  v.type = type;
  v.data.assign(data, data + size);
  // A value already stored as it is needs no write (the shutdown writes every value back).
  if (const auto it = key->values.find(name);
      it != key->values.end() && it->second.type == type && it->second.data == v.data)
    return true;
  // The change is made in a copy and adopted only after the write, so a failed write leaves the
  // values in memory as they were.
  auto values = key->values;
  values[name] = std::move(v);
  if (!WriteThrough(key->path, Serialise(key->keyPath, values))) return false;
  key->values = std::move(values);
  return true;
}

// Every set is already on disk.
bool regkey_Flush(RegKey* key) { return key != nullptr; }

void regkey_Close(RegKey* key) { delete key; }

bool regkey_CreateStore(const std::string& path, const std::string& keyPath) {
  // Without values the text is just the two header lines, the least that regkey_Open accepts.
  return WriteThrough(path, Serialise(keyPath, {}));
}

}  // namespace pf
