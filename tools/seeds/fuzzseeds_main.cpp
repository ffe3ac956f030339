// Writes the fuzz harnesses' seed corpus: small valid files of the sample installation, copied
// (with the selector byte a harness reads first where it has one), and small files made with the
// formats' own writers where the installation's files are too large to fuzz well.
//   fuzzseeds --install GAME --out CORPUS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Tools/pic.h"
#include "data/bgroup.h"
#include "base/bytes.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/strat.h"
#include "fuzz/maptext.h"
#include "lanbridge/launcher_header.h"
#include "lanbridge/link.h"
#include "lanbridge/tqlan.h"
#include "map/los.h"
#include "render/fx_effect.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/spr_write.h"
#include "render/view_map.h"
#include "render/view_pic.h"
#include "render/view_roof.h"
#include "render/zfile.h"
#include "shell/gdg.h"
#include "shell/snd.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {
// Set once by main from --out, before the first call of Seed.
fs::path g_out;
// Applies to files found by CopyMatching and to archive members. Files that main names one by one
// are copied whatever their size.
constexpr uintmax_t kCopyLimit = 256 * 1024;  // larger files make slow seeds

// Writes one seed as harness/name below the output folder. A seed of the same name is replaced, so
// names must differ within a harness for both to survive. A failed write ends the whole program
// with status 1.
void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_out / harness);
  std::ofstream out(g_out / harness / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fuzzseeds: cannot write %s\n", (g_out / harness / name).c_str());
    std::exit(1);
  }
}

// A file that cannot be opened gives an empty result and no error, so a missing installation file
// becomes an empty seed, or one holding just its selector byte.
Bytes Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes its bytes by value, so the caller's copy is unchanged and can be used again with another
// selector.
Bytes Prefixed(uint8_t first, Bytes rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

// Every small file of the folder whose name ends with the suffix (letter case ignored).
void CopyMatching(const std::string& harness, const fs::path& folder, const std::string& suffix, int selector = -1) {
  // With an error code the walk does not throw: a missing folder gives an empty range and no
  // seeds.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    // A failed size query returns the largest possible value, so such a file is skipped by the
    // same comparison.
    if (!e.is_regular_file(ec) || e.file_size(ec) > kCopyLimit) continue;
    std::string name = e.path().filename().string();
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string low = suffix;
    for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The length test comes first, as the subtraction would wrap for a name shorter than the
    // suffix.
    if (lower.size() < low.size() || lower.compare(lower.size() - low.size(), low.size(), low) != 0) continue;
    const Bytes b = Read(e.path());
    // Subfolders are searched but the seed keeps only the file name, so of two files with the same
    // name one remains.
    Seed(harness, name, selector < 0 ? b : Prefixed(uint8_t(selector), b));
  }
}

// The members of an archive of the installation, in directory order (none when it does not read).
std::vector<std::pair<std::string, Bytes>> Members(const fs::path& archive) {
  std::vector<std::pair<std::string, Bytes>> out;
  const Bytes b = Read(archive);
  // Guards both the read of the count and the subtraction further down, which would wrap on a
  // shorter file.
  if (b.size() < kZFileCountSize) return out;
  const uint32_t count = le::U32(b.data());
  std::vector<ZFileEntry> dir;
  // Multiplied in 64 bits, so that a huge count cannot wrap to a small product and pass the test.
  if (uint64_t(count) * kZFileEntrySize > b.size() - kZFileCountSize ||
      !zfile_DecodeDirectory(b.data() + kZFileCountSize, count, uint32_t(b.size()), &dir))
    return out;
  // The copy needs offset + size to lie inside the file, which is why the decoder is given the
  // file's size. Members over the limit are left out without a message.
  for (const ZFileEntry& e : dir)
    if (e.size <= kCopyLimit) out.emplace_back(e.name, Bytes(b.begin() + e.offset, b.begin() + e.offset + e.size));
  return out;
}

// A fixed pattern, so each run makes the same seeds. Values rise by 37 and keep 15 bits: Pixels(4,
// 9) gives 9, 46, 83, 120.
std::vector<uint16_t> Pixels(int n, uint16_t seed) {
  std::vector<uint16_t> px(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) px[size_t(i)] = uint16_t((seed + 37 * i) & 0x7FFF);
  return px;
}

// A link datagram as the feeder of the link harnesses frames it: sender, length, header, payload.
void Datagram(Bytes& out, int sender, uint32_t id, uint16_t type, const Bytes& payload, uint16_t fragment = 1,
              uint16_t count = 1) {
  lan::LinkPacketHeader h{id, type, fragment, count, uint16_t(payload.size())};
  uint8_t head[lan::kHeaderSize];
  lan::header_Write(h, head);
  // The length covers header and payload but not the three bytes in front. It is stored low byte
  // first, so 300 is written as 44, 1, and the sum must fit 16 bits.
  const size_t n = sizeof head + payload.size();
  out.push_back(uint8_t(sender));
  out.push_back(uint8_t(n));
  out.push_back(uint8_t(n >> 8));
  out.insert(out.end(), head, head + sizeof head);
  out.insert(out.end(), payload.begin(), payload.end());
}

// Builds a connect payload of 72 bytes. The address text starts at byte 2 and the zero fill ends
// it; the id takes the last four bytes, low byte first, so Connect(7) ends in 7, 0, 0, 0.
Bytes Connect(int32_t theirId) {
  Bytes p(72, 0);
  p[0] = 1;
  std::memcpy(p.data() + 2, "127.0.0.1", 9);
  // Port 0: the link harnesses put the sending socket's port there.
  for (int i = 0; i < 4; ++i) p[68 + size_t(i)] = uint8_t(theirId >> (8 * i));
  return p;
}

// The name sits at the start and zeros fill the rest. size must be greater than the name's length
// for the text to be terminated.
Bytes GroupText(const char* group, size_t size) {
  Bytes p(size, 0);
  std::memcpy(p.data(), group, std::strlen(group));
  return p;
}
}  // namespace

// Writes the corpus one format after another. Missing input does not stop it: the status is 2 for
// missing arguments, 1 for a seed that cannot be written and otherwise 0.
int main(int argc, char** argv) {
  fs::path install;
  // Options are read in pairs, so a last option without a value is ignored, as is a pair with an
  // unknown name. A repeated option takes its last value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--install"))
      install = argv[i + 1];
    else if (!std::strcmp(argv[i], "--out"))
      g_out = argv[i + 1];
  }
  if (install.empty() || g_out.empty()) {
    std::fprintf(stderr, "usage: fuzzseeds --install GAME --out CORPUS\n");
    return 2;
  }
  const fs::path base = install / "Data" / "Base";
  // Databases: the container under each layout, and each table's own decoder.
  const std::map<std::string, int> layouts = {{"Soldiers.kdb", 0}, {"AlsTeams.kdb", 1}, {"GETeams.kdb", 1},
                                              {"Vehicles.kdb", 2}, {"Weapons.kdb", 3},  {"FPools.kdb", 4},
                                              {"BGroups.kdb", 5}};
  for (const auto& [name, layout] : layouts) {
    const Bytes b = Read(base / name);
    Seed("kdb", name, Prefixed(uint8_t(layout), b));
    // Layouts 0 to 3 feed a second harness with the same bytes. The two pool and group tables have
    // harnesses of their own, which take the file without a selector.
    if (layout < 4) Seed("units", name, Prefixed(uint8_t(layout), b));
  }
  Seed("bgroups", "BGroups.kdb", Read(base / "BGroups.kdb"));
  Seed("fpools", "FPools.kdb", Read(base / "FPools.kdb"));
  Seed("elements", "Elements.kdb", Read(base / "Elements.kdb"));
  CopyMatching("names", base, "Names.txt");
  CopyMatching("anim_rules", base, "SolActn.txt");
  // Maps: a small map text of each shape, the index, battle data, sight tables of small maps.
  for (auto [c, r] : {std::pair{3, 3}, {6, 3}, {2, 1}}) {
    const std::string t = fuzz::MapText(c, r);
    Seed("map_text", "map" + std::to_string(c) + "x" + std::to_string(r) + ".txt", Bytes(t.begin(), t.end()));
  }
  CopyMatching("map_text", install / "Maps", ".txt");
  Seed("map_index", "Index.mpi", Read(install / "Maps" / "Index.mpi"));
  CopyMatching("btd", install / "Maps", ".btd");
  for (auto [c, r] : {std::pair{1, 1}, {2, 3}}) {
    // Two leading bytes give the shape, each count less one, with the top bit set in the first: 2
    // columns by 3 rows is 0x81, 2.
    Bytes b = {uint8_t(0x80 | (c - 1)), uint8_t(r - 1)};
    // los_TableBytes takes rows before columns, the reverse of the loop's pair. The table is
    // filled with 0x55 to exactly the length that shape needs.
    b.resize(2 + los_TableBytes(r, c), 0x55);
    Seed("los", "los" + std::to_string(c) + "x" + std::to_string(r), b);
  }
  // Operations, campaigns and tutorials.
  CopyMatching("op", install / "Data", ".op");
  CopyMatching("op", install / "Data", ".cmp");
  // A saved game of a default record, and of an operation with its strategic manager's block.
  {
    GameRecord r;
    game_InitRecord(r);
    Bytes b;
    game_WriteRecord(r, b);
    // The same bytes serve two harnesses, one for the whole save and one for its head.
    Seed("savegame", "default.sav", b);
    Seed("savehead", "default.sav", b);
    game_FreeRecord(r);
  }
  // Must be set before the loaders on the next line run. They are called in order and the first
  // failure skips the rest, in which case the operation's saves are left out and the other seeds
  // are still written.
  setenv("QV5_GAME_DIR", install.c_str(), 1);
  if (db_LoadGameData() == 1 && db_ReadMapIndex() && bg_LoadBattleGroupTypes() && fp_LoadForcePoolTypes()) {
    GameRecord* r = game_NewGameRecord();
    GameSettings settings;
    // The manager is built from the record, so the operation has to start first. If either fails
    // nothing is saved, but both are still freed below.
    if (game_StartOperation(*r, (install / "Data/Ops/RiverLine").string(), kGameOperation, settings) == 1 &&
        strat_BuildOperationManager(r) == 1) {
      Bytes b;
      game_WriteRecord(*r, b);
      // The writer works on the buffer that already holds the record, so the manager's block
      // follows it directly.
      le::Writer w(b);
      strat_SaveManager(w);
      Seed("savegame", "operation.sav", b);
      Seed("savehead", "operation.sav", b);
    }
    strat_FreeOperationManager();
    game_FreeRecord(*r);  // the record itself stays the game's current one
  }
  // Pictures, gadget graphics, map pictures, roofs.
  {
    std::vector<PixPicture> pics(3);
    for (int i = 0; i < 3; ++i) {
      std::snprintf(pics[size_t(i)].name, sizeof pics[size_t(i)].name, "seed%d", i);
      pics[size_t(i)].width = 4 + i;
      pics[size_t(i)].height = 3;
      // The pixel count has to match width times height: the three pictures are 4, 5 and 6 wide
      // and 3 high, with 12, 15 and 18 pixels.
      pics[size_t(i)].pixels = Pixels((4 + i) * 3, uint16_t(i));
    }
    Seed("pix", "three.pix", res_EncodePictureFile(pics));
  }
  {
    GdgSet a, b;
    std::snprintf(a.name, sizeof a.name, "buttons");
    a.images = {GdgImage{3, 2, Pixels(6, 1)}, GdgImage{2, 2, Pixels(4, 2)}};
    std::snprintf(b.name, sizeof b.name, "frame");
    b.images = {GdgImage{5, 1, Pixels(5, 3)}};
    const Bytes g = gdg_EncodeFile({a, b});
    // Both seeds hold the same file; only the selector differs, so the harness takes the same data
    // down either path.
    Seed("gdg", "two555.gdg", Prefixed(0, g));
    Seed("gdg", "two565.gdg", Prefixed(1, g));
  }
  for (int kind = 0; kind < 3; ++kind) {
    constexpr int kW = 16, kH = 8;
    // Room for the head and two bytes a pixel, 256 bytes for 16 by 8. The head records the same
    // length, so the two must change together.
    Bytes pic(size_t(kPicHeadSize) + 2 * kW * kH, 0);
    view_EncodePictureHead(MapPictureHead{0, 2 * kW * kH, kW, kH}, pic.data());
    const auto px = Pixels(kW * kH, uint16_t(kind));
    for (size_t i = 0; i < px.size(); ++i)
      pic[size_t(kPicHeadSize) + 2 * i] = uint8_t(px[i]), pic[size_t(kPicHeadSize) + 2 * i + 1] = uint8_t(px[i] >> 8);
    Seed("mappic", "kind" + std::to_string(kind), Prefixed(uint8_t(kind), pic));
  }
  {
    // The rectangle gives left, top, right and bottom with the last two exclusive: 2 to 10 by 3 to
    // 8 is 8 by 5. Both pixel arrays need that many values.
    RoofSource a{Rect{2, 3, 10, 8}, Pixels(8 * 5, 4), Pixels(8 * 5, 5)};
    RoofSource b{Rect{50, 40, 70, 52}, Pixels(20 * 12, 6), Pixels(20 * 12, 7)};
    // The same two roofs are encoded twice, once for each value of the writer's flag.
    Seed("roof", "first.rfm", view_EncodeRoofFile({a, b}, false));
    Seed("roof", "second.rfm", view_EncodeRoofFile({a, b}, true));
  }
  // Sprites: the installation's loose sets, and an archive holding one.
  for (const char* name : {"Soldier", "Terrain"}) Seed("sprites", name, Read(install / "Graphics" / name));
  {
    SpriteSetSource set;
    const auto px = Pixels(4, 9);
    const uint8_t codes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    set.frames.push_back(SpriteFrameSource{4, 1, 1, {spr_EncodeRow(px.data(), codes, 4), {}}});
    set.sequences.push_back(SpriteSequenceSource{0x02, 0, {0}});
    set.facingSets.push_back({0, 0, 0, 0, 0, 0, 0, 0});
    const Bytes s = spr_EncodeSpriteSet(set);
    Seed("sprites", "small", s);
    // The sprite set made above is reused as a member, so the archive holds one valid set beside
    // ten bytes that are not one.
    Seed("zfile", "small.kzp", zfile_EncodeArchive({{"small", s}, {"other", Bytes(10, 1)}}));
  }
  CopyMatching("zfile", install / "Graphics", ".kzp");
  Seed("terrain", "TerrainA.stm", Read(install / "Graphics" / "TerrainA.stm"));
  {
    TerrainImageSource a{1, 2, 3, 2, std::vector<uint32_t>(6, 0x11223344)};
    TerrainImageSource b{0, 0, 1, 1, {0xFF}};
    Seed("terrain", "two.stm", view_EncodeTerrainFile({a, b}));
  }
  {
    BankSound mono;
    // Only samples are given here, so the format stays at the defaults of BankSound. The second
    // sound sets channels and sample size itself: 32 bytes are 16 moments of two channels.
    mono.samples = Bytes(64, 3);
    BankSound stereo;
    stereo.channels = 2;
    stereo.bitsPerSample = 8;
    stereo.samples = Bytes(32, 0x80);
    Seed("sound", "two.bnk", snd_BuildBank({mono, stereo}));
  }
  // Textures: a few members of the gun, hull and wreck archives and of the flame archive, and
  // small ones made with their writers.
  for (const char* archive : {"Graphics/Guns.kzp", "Graphics/Tanks.kzp", "Graphics/Wrecks.kzp", "LocalFX/FT.kzp"}) {
    // Flame textures have a format of their own, chosen by selector 1; members of the other
    // archives get 0.
    const bool flame = std::strstr(archive, "FT.kzp") != nullptr;
    int n = 0;
    // Takes the first four members that Members returns for each archive. An archive that cannot
    // be read adds none.
    for (const auto& [name, bytes] : Members(install / archive))
      if (n++ < 4) Seed("textures", name, Prefixed(flame ? 1 : 0, bytes));
  }
  {
    TexFile tex;
    tex.pixels = Pixels(12, 5);
    tex.size[0][0] = tex.size[0][1] = 2;
    // The offset counts bytes: the first image has 2 by 2 pixels of two bytes each, so the second
    // starts at 8. Its 4 by 2 pixels complete the 12 given above.
    tex.size[1][0] = 4, tex.size[1][1] = 2, tex.offset[1] = 8;
    Seed("textures", "small.tex", Prefixed(0, gfx_EncodeTexFile(tex)));
    Seed("textures", "small.flame", Prefixed(1, gfx_EncodeFlameTexture(2, 3, 1, 1, Pixels(6, 8))));
  }
  // The effect table and its sprites: the installation's, each sprite behind its descriptor, and a
  // small sprite made with its writer.
  {
    const auto members = Members(install / "LocalFX" / "Effects.kzp");
    Bytes table;
    for (const auto& [name, bytes] : members)
      if (name == kEffectTableMember) table = bytes;
    if (!table.empty()) Seed("effects", "FXData.fx", Prefixed(0, table));
    // i walks the descriptors and n counts the sprites written, so the loop runs past names
    // without a member until it has four. The size test keeps a short or missing table from being
    // read.
    for (int32_t i = 0, n = 0; table.size() >= size_t(kEffectTableSize) && i < kEffectDescriptors && n < 4; ++i) {
      const uint8_t* d = table.data() + kEffectDescriptorsAt + size_t(i) * kEffectDescriptorSize;
      // The name field is 28 bytes and may fill them all with no closing zero, so the length is
      // bounded.
      const std::string name(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 28));
      for (const auto& [member, bytes] : members) {
        if (name.empty() || member != name) continue;
        // The layout is selector, descriptor, then sprite, because the sprite can only be decoded
        // with the sizes in its descriptor.
        Bytes seed = Prefixed(1, Bytes(d, d + kEffectDescriptorSize));
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        Seed("effects", "sprite" + std::to_string(i), seed);
        ++n;
        break;
      }
    }
    EffectDescriptor d;
    std::strcpy(d.name, "small");
    d.frameCount = 2;
    d.size[0][0] = d.size[0][1] = 1;
    d.size[1][0] = 2, d.size[1][1] = 1;
    // Filled with 1 so that the first byte is already the selector. The descriptor is then encoded
    // from the second byte on and leaves it alone.
    Bytes seed(size_t(kEffectDescriptorSize) + 1, 1);
    fx_EncodeDescriptor(d, seed.data() + 1);
    // Each frame's pixels must match the sizes above: one for the 1 by 1 frame, two for the 2 by 1
    // frame.
    const Bytes sprite = fx_EncodeEffectSprite({{0x01020304}, {0x05060708, 0x090A0B0C}});
    seed.insert(seed.end(), sprite.begin(), sprite.end());
    Seed("effects", "small", seed);
  }
  // The lesson scripts.
  CopyMatching("lesson", install / "Data" / "Bootcamp", ".txt");
  // The resource file, the registry store.
  Seed("resource", "QVResource.txt", Read(install / "QVResource.txt"));
  Seed("registry", "registry.txt", Read(install / "registry.txt"));
  // The bridge's framing, the link and the relay.
  {
    lan::LauncherHeader h;
    h.port = 2300;
    h.address = 0x0100000A;
    // Eight bytes longer than the header. The header is written over the front and the remaining
    // sevens stay as the payload.
    Bytes b(lan::kLauncherHeaderSize + 8, 7);
    lan::launcher_Write(h, b.data());
    Seed("framing", "framed", b);
    Seed("bridge", "framed", b);
  }
  {
    // A whole session from one sender, in the order a link goes through it: connect, data,
    // heartbeat, close. Ids rise from 1 to 5.
    Bytes link;
    Datagram(link, 0, 1, lan::kConnect, Connect(7));
    Datagram(link, 0, 2, 100, Bytes(20, 9));
    // One message in two parts: they share id 3 and type, and are numbered 1 of 2 and 2 of 2.
    Datagram(link, 0, 3, 101, Bytes(30, 1), 1, 2);
    Datagram(link, 0, 3, 101, Bytes(30, 2), 2, 2);
    Datagram(link, 0, 4, lan::kHeartbeat, Bytes(4, 0));
    Datagram(link, 0, 5, lan::kPeerClose, Bytes(4, 0));
    Seed("link", "session", link);
    Bytes relay;
    // Three senders connect with ids 1 to 3 and join the same group, so the packet sent afterwards
    // by sender 0 has other members to reach. Each sender counts its own ids from 1.
    for (int m = 0; m < 3; ++m) {
      Datagram(relay, m, 1, lan::kConnect, Connect(m + 1));
      Datagram(relay, m, 2, lan::kGroupJoin, GroupText("seeds", lan::kGroupJoinSize));
    }
    Bytes packet = GroupText("seeds", lan::kRelayGroupHeaderSize + 6);
    // The length of the data behind the group header, which must agree with the six extra bytes in
    // the line above.
    packet[68] = 6;
    Datagram(relay, 0, 3, lan::kGroupPacket, packet);
    Seed("relay", "group", relay);
  }
  {
    // Network battle messages, each a u16 length and its bytes.
    auto framed = [](Bytes& out, Bytes msg) {
      // Low byte first, and the two length bytes are not counted: a message of 136 bytes takes 138
      // in the seed. Messages are appended one after another to a single stream.
      out.push_back(uint8_t(msg.size()));
      out.push_back(uint8_t(msg.size() >> 8));
      out.insert(out.end(), msg.begin(), msg.end());
    };
    auto message = [](uint32_t id, size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
      // Starts from zeros, puts the id in bytes 0 to 3 and then sets single bytes at offsets from
      // the start of the message. Offsets therefore begin at 4 and must stay below size.
      Bytes m(size, 0);
      le::PutU32(m.data(), id);
      for (auto [at, v] : bytes) m[at] = v;
      return m;
    };
    Bytes client;
    framed(client, message(2, 136, {{4, 1}, {6, 0}, {76, 5}}));                                // soldier image
    framed(client, message(6, 164, {{4, 1}, {6, 1}, {7, 'A'}}));                               // team image
    framed(client, message(8, 140, {{5, 0}, {8, 0}}));                                         // vehicle image
    framed(client, message(9, 24, {{4, 2}}));                                                  // weapon image
    // The deltas come after the images because a harness reads the stream in order; a delta placed
    // first would have no image before it.
    framed(client, message(43, 28, {{4, 2}, {8, 1}, {16, 4}, {20, 7}}));                       // soldier delta
    framed(client, message(44, 29, {{4, 0}, {16, 2}, {20, 1}, {24, 1}}));                      // team delta
    framed(client, message(45, 32, {{4, 20}, {8, 38}, {12, 1}, {14, 2}, {16, 18}, {20, 1}}));  // bundle
    framed(client, message(35, 12, {{4, 1}, {7, 1}, {8, 1}}));                                 // team mark
    framed(client, message(16, 8, {{4, 3}, {5, 1}}));                                          // map point owner
    framed(client, message(15, 16, {{4, 3}}));                                                 // battle state
    framed(client, message(13, 100, {{4, 2}, {18, 255}, {19, 255}, {36, 0}, {38, 1}, {40, 255}, {41, 255}}));  // order
    framed(client, message(14, 12, {{4, 1}}));  // order removed
    Seed("netclient", "battle", client);
    Bytes server;
    framed(server, message(4, 12, {{4, 1}, {6, 1}, {8, 0}, {9, 4}, {10, 2}}));  // team facing
    framed(server, message(13, 8, {{4, 1}, {6, 1}, {7, 3}}));                   // scan direction
    framed(server, message(10, 8, {{4, 1}, {6, 1}}));                           // hover
    framed(server, message(6, 8, {{4, 1}, {7, 1}}));                            // selected team
    // This message and the next share id 3 and differ only in byte 5, which selects the request.
    framed(server, message(3, 8, {{5, 9}}));                                    // battle result request
    framed(server, message(3, 8, {{5, 3}}));                                    // full state request
    framed(server, message(20, 12, {{4, 80}, {8, 80}}));                        // barrage
    framed(server, message(7, 8, {}));                                          // clock answer
    framed(server,
           message(2, 116, {{4, 3}, {36, 0}, {38, 1}, {40, 255}, {41, 255}, {42, 255}, {84, 1}, {88, 2}}));  // order
    Seed("netserver", "battle", server);
  }
  return 0;
}
