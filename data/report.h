// Failure reports and file access shared by the data loaders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gen/ids.h"

// Text number `text` (one text placeholder) formatted with the path.
std::string data_FormatWithPath(int32_t text, const std::string& path);

// Shows text `text` formatted with the path as a fatal error; the program shuts down.
void data_FatalWithPath(int32_t text, const std::string& path);

// Shows a warning; the program goes on.
void data_Warn(const std::string& text);

// Shows a literal text as a fatal error ("Not enough memory.").
void data_FatalText(const std::string& text);

// Reads a whole file (path in the game's own form) through the retrying open, which reports a file that
// cannot be opened and stops the program; false when it could not be read.
bool data_ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Full path of a file in the database folder (folder slot 0).
std::string data_DatabasePath(const std::string& name);

// Writes a whole file of the installation through a temporary file renamed over the old one, so that a
// failed write leaves the previous file as it was; false on failure.
bool data_WriteWholeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes);
