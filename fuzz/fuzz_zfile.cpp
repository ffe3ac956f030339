// A graphics archive (".kzp"): its directory read, every member opened and read, and the first
// member installed as a sprite set.
#include <vector>

#include "fuzz/support.h"
#include "render/spr_bank.h"
#include "render/zfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("Graphics/f.kzp", data, size);
  {
    ZFile archive(file_GameFolder(kFolderGraphics), "f.kzp");
    std::vector<uint8_t> member;
    int n = 0;
    for (const ZFileEntry& e : archive.Directory()) {
      if (++n > 32) break;
      uint32_t bytes = 0;
      GameFile* f = archive.OpenMember(e.name, &bytes);
      if (!f) continue;
      member.resize(std::min<uint32_t>(bytes, 1u << 16));
      file_Read(f, member.data(), uint32_t(member.size()));
    }
    if (!archive.Directory().empty()) spr_LoadSpriteSetFrom(&archive, archive.Directory()[0].name, 1);
    spr_FreeSpriteSet(1);
  }
  return 0;
}
