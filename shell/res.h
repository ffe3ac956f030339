// Texts by number from the resource library, and the text routines used throughout the program.
#pragma once
#include <cstdint>

namespace pf {
struct ResourceLibrary;
}

// Loads the resource library "QVResourceDLL" and its start-up texts; ends the process with a box
// when it cannot (called by app_Start once the working folder is set).
void res_OpenLibrary();
// The loaded library (dialog templates, accelerator tables); null before start-up.
pf::ResourceLibrary* res_Library();
// The text of number n, owned by the cache and valid until shutdown (same pointer on every call).
// A missing text shows the missing-text box and ends the program; during shutdown it gives "".
const char* res_GetString(int32_t n);
// Frees the cache and the library (shutdown).
void res_CloseLibrary();

// Text routines on zero-terminated 8-bit texts.
char* res_StrCopy(char* dest, const char* src);
// Copies at most n bytes, padding with zero bytes; no terminator when src has n bytes or more.
char* res_StrCopyN(char* dest, const char* src, int32_t n);
int32_t res_StrCompare(const char* a, const char* b);        // negative, 0, positive
int32_t res_StrCompareNoCase(const char* a, const char* b);  // the same, ignoring case
char* res_StrAppend(char* dest, const char* src);
int32_t res_StrLength(const char* text);  // bytes
// Next token of text (first call) or of the text given before (text null); null when none is left.
char* res_StrToken(char* text, const char* separators);
char* res_StrFind(const char* text, const char* part);
char* res_StrFindAny(const char* text, const char* set);
char* res_StrFindLast(const char* text, int character);
