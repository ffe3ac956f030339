// Team and soldier messages from the resource texts.
#pragma once
#include <cstddef>
#include <cstdint>

// Text n with name in place of its first %s; nothing else of the text is taken as a format, so a text
// from the data file can never read arguments it was not given. Cut to fit out.
void sim_FormatName(char* out, size_t size, int32_t text, const char* name);
