// Writers of the sprite formats: SPRI sprite sets with their RLE rows, and ".kzp" archives.
// The sample data kit and the tests build their files with them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One frame: each row is its run bytes ending with the end code 0xED; an empty vector is an
// empty row (offset 0xFFFF).
struct SpriteFrameSource {
  uint16_t width = 0;
  int16_t hotX = 0, hotY = 0;
  std::vector<std::vector<uint8_t>> rows;
};
struct SpriteSequenceSource {
  uint8_t mode = 0;    // low nibble: entry kind (2 facing sets); high nibble: end mode
  uint8_t motion = 0;  // low nibble 2: a moving sequence
  std::vector<uint16_t> entries;
};
struct SpriteSetSource {
  uint32_t version = 1;
  std::vector<SpriteFrameSource> frames;
  std::vector<SpriteSequenceSource> sequences;
  std::vector<std::vector<uint16_t>> facingSets;
};

std::vector<uint8_t> spr_EncodeSpriteSet(const SpriteSetSource& set);

// Encodes one row into runs: codes[i] is the run code of pixel i (0x00 clear, 0xF5, 0xF7, 0xF9, or a
// literal code 0xFF, 0xC0..0xC8 whose 5-5-5 pixel is pixels[i]); equal neighbours share a run.
// Trailing clear pixels need no run; a row of only clear pixels comes back empty.
std::vector<uint8_t> spr_EncodeRow(const uint16_t* pixels, const uint8_t* codes, int32_t count);

struct ArchiveMember {
  std::string name;
  std::vector<uint8_t> bytes;
};
