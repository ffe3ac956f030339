// Registry stand-in: the program's key is a plain-text store file. The file existing means the
// key exists; it holds named values, each a type and bytes. Every set is written through at once
// (temporary file, then rename), so nothing written is lost when the program dies.
//
// Store file: first line "QV5 registry key", second line "key <path>", then one value per line:
//   <name> TAB binary TAB <hex bytes>
//   <name> TAB string TAB <text without its terminator, escaped \\ \t \n \r \xHH>
// Names are escaped the same way. QV5_REGISTRY names the store file; without it the store is
// "registry.txt" in the program's folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// Name of the store file in the program's folder.
inline constexpr const char* kRegStoreName = "registry.txt";

enum RegValueType : uint32_t { kRegString = 1, kRegBinary = 3 };

struct RegKey;

// Path of the store file (QV5_REGISTRY, else the program's folder).
std::string regkey_StorePath();

// Opens the key. Null when the store does not exist or cannot be read; *why (when given) then
// says what went wrong (a damaged line gives its number).
RegKey* regkey_Open(std::string* why);
// Result 0, or 2 when the value does not exist.
int32_t regkey_Query(RegKey* key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data);
// Sets the value and writes the store through at once; false when the store cannot be written.
bool regkey_Set(RegKey* key, const std::string& name, uint32_t type, const uint8_t* data, size_t size);
bool regkey_Flush(RegKey* key);
void regkey_Close(RegKey* key);

// Writes an empty key (the installer's step); an existing store is replaced. False on failure.
bool regkey_CreateStore(const std::string& path, const std::string& keyPath);

}  // namespace pf
