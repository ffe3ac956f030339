// Registry layer: the program's key with 4-byte binary values and text values, and the numeric
// error code of the last operation. Every read and write opens the key when it is not open and
// closes it again afterwards.
#pragma once
#include <cstdint>

// The program's key under the machine's settings.
inline constexpr const char* kRegistryKeyPath = "Software\\Pelmor Interactive\\Quorvan\\5.01";

// Error codes of the last operation.
enum : int32_t {
  kRegOk = 0,
  kRegCannotRead = 1,
  kRegCannotWrite = 2,
  kRegCannotOpen = 3,
  kRegNoPath = 5,
  kRegNoName = 6,
  kRegWrongType = 7,
  kRegNoMemory = 8,
};

// Copies the key path and tests the key; a missing key is fatal (text 30239). 1.
int32_t reg_Open();
// Flushes and closes the key when open; frees the key path. 1.
int32_t reg_Close();
// 1 on success, else 0 with the error code set.
int32_t reg_WriteFlag(const char* name, int32_t value);
int32_t reg_WriteNumber(const char* name, int32_t value);
int32_t reg_ReadFlag(const char* name, int32_t* value);  // the value must be binary, 4 bytes
int32_t reg_ReadNumber(const char* name, int32_t* value);
int32_t reg_WriteText(const char* name, const char* text);
// *text becomes a new text (delete[] by the caller) on success, null otherwise.
int32_t reg_ReadText(const char* name, char** text);
int32_t reg_LastError();
// Text of the last error code; null for 0.
const char* reg_ErrorText();
