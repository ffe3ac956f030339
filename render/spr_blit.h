// The RLE sprite blitters: one prepared frame into a locked 16-bit surface, plain, 50 % blended or
// dimmed, clipped or not, and tinted through a tint record; and the pixel hit test of a frame.
#pragma once
#include <cstdint>

// Tint records: entry k steps the pixels of run code 0xC0 + k; each entry is a signed red, green
// and blue step of the 5-bit channel scale (blue bits 0-7, green 8-15, red 16-23).
inline constexpr int32_t kRunTintRecords = 56;
inline constexpr int32_t kRunTintEntries = 9;
extern const uint32_t RunTintTable[kRunTintRecords][kRunTintEntries];
// Record n of the table, or null outside 0..55.
const uint32_t* spr_RunTintRecord(int32_t n);

// Pixel formulas of the blitters, by display format.
uint16_t spr_ShadowPixel(uint16_t p, bool is555);
uint16_t spr_BlendPixel(uint16_t s, uint16_t p, bool is555);
uint16_t spr_TintPixel555(uint16_t s, uint32_t entry);
uint16_t spr_TintPixel565(uint16_t s, uint32_t entry);

// Clipped members: drawable area columns 0..clipW-1, rows 0..clipH-1; x, y may be negative.
// fill 0x8000 = no colour: fill runs are transparent and 0xF9 runs shadow.
void spr_BlitRleClipped(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                        uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill);
void spr_BlitRleBlendClipped(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable,
                             uint16_t* dest, uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill);
void spr_BlitRleDimClipped(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                           uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill);
// Tinted members (clipped): the caller picks 5-5-5 or 5-6-5 by dd_Is555; tint is a record of 9 entries.
void spr_BlitRleTinted555(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                          uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill, const uint32_t* tint);
void spr_BlitRleTinted565(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                          uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill, const uint32_t* tint);
// Unclipped members: only for frames known to lie wholly inside the drawable area.
void spr_BlitRle(uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest, uint16_t pitch,
                 uint16_t fill);
void spr_BlitRleBlend(uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest, uint16_t pitch,
                      uint16_t fill);
void spr_BlitRleDim(uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest, uint16_t pitch,
                    uint16_t fill);

// Whether (x, y), relative to the frame's top-left corner, falls on a covered pixel (fill and
// shadow runs count; a run also claims the column just after its last pixel).
bool spr_HitTestRle(int32_t x, int32_t y, uint16_t width, uint16_t rows, const uint8_t* rowTable);
