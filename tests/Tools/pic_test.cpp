// The picture library: its entry table, pixels in the display's format, and the tables of
// loaded and open pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../shell/gdg_fixture.h"
#include "Tools/pic.h"

namespace {

using gdgtest::DrawingFixture;

// The process's own scratch folder (tests run side by side in processes of their own), removed
// when the process ends.
struct ScratchFolder {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("qv5_pictures_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(dir); }
  ~ScratchFolder() {
    // The overload with an error code reports failure instead of throwing, as an exception leaving
    // a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// The folder is made on the first call and shared by all later ones. Only the path is built here;
// the file itself need not exist.
std::string TempPath(const char* name) {
  static ScratchFolder scratch;
  return (scratch.dir / name).string();
}

// The scratch folder, registered with the file layer.
DirectoryRef* TempFolder() {
  // The static initialiser runs once, so the slots are set up and the folder registered a single
  // time, however many tests ask. A failed registration leaves null, which the callers assert
  // against.
  static DirectoryRef* ref = [] {
    file_InitDirectorySlots();
    // Taking the parent of a dummy file's path gives the folder's name and also makes sure the
    // folder has been created before it is registered.
    const std::string dir = std::filesystem::path(TempPath("x")).parent_path().string();
    DirectoryRef* r = nullptr;
    file_RegisterFolder(nullptr, dir.c_str(), &r);
    return r;
  }();
  return ref;
}

// Gives each test a freshly written and opened library of three pictures: number 0 is 1 by 1,
// number 1 is 2 by 2 and number 2 is 3 by 1. The tests rely on these sizes and pixel values.
class Pictures : public DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    std::vector<PixPicture> pics(3);
    pics[0] = PixPicture{{}, 1, 1, {0x1234}};
    // Stored pixels are 5-5-5: white, cyan, blue and red, row by row. Full channels make the
    // conversion to 5-6-5 easy to check.
    pics[1] = PixPicture{{}, 2, 2, {0x7FFF, 0x03FF, 0x001F, 0x7C00}};
    pics[2] = PixPicture{{}, 3, 1, {1, 2, 3}};
    std::vector<uint8_t> bytes = res_EncodePictureFile(pics);
    path = TempPath("pictures.pix");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // library is opened from it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_NE(TempFolder(), nullptr);
    ASSERT_TRUE(res_OpenPictureFile(TempFolder(), "pictures.pix"));
  }
  void TearDown() override {
    // The pictures hold surfaces, so they are freed before the base fixture is torn down.
    res_FreePictures();
    DrawingFixture::TearDown();
  }
  // Reads one pixel of a loaded picture in the display's format. The handle must be a live picture
  // and the position inside its frame, as neither is checked.
  uint16_t At(Handle h, int x, int y) {
    Picture* p = res_PictureOf(h);
    dd_Lock(&p->surface);
    // The pitch is in bytes and may exceed the picture's width, so it is halved to step in 16-bit
    // pixels.
    uint16_t v = p->surface.pixels[y * (p->surface.pitch / 2) + x];
    dd_Unlock(&p->surface);
    // The pixel pointer is good only while the surface is locked.
    p->surface.pixels = nullptr;
    return v;
  }
  std::string path;
};

TEST_P(Pictures, EntriesGiveSizesAndPixelsConvertedForTheDisplay) {
  EXPECT_EQ(res_PictureCount(), 3);
  Handle h = res_GetPicture(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(res_PictureOf(h)->frame.right, 2);
  EXPECT_EQ(res_PictureOf(h)->frame.bottom, 2);
  const uint16_t want555[] = {0x7FFF, 0x03FF, 0x001F, 0x7C00};
  // Green grows from five bits to six and red moves up one bit: 0x03FF, full green and blue,
  // becomes 0x07FF, and 0x7C00 becomes 0xF800.
  const uint16_t want565[] = {0xFFFF, 0x07FF, 0x001F, 0xF800};
  // The index runs row by row through the 2 by 2 picture: 2 is column 0 of row 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(h, i % 2, i / 2), rgb565 ? want565[i] : want555[i]) << i;
  EXPECT_TRUE(res_ReleaseResource(h));
}

TEST_P(Pictures, EachGetMakesItsOwnSurfaceAndReleasingOneLeavesTheOther) {
  Handle a = res_GetPicture(2), b = res_GetPicture(2);
  ASSERT_NE(a, b);
  EXPECT_NE(res_PictureOf(a)->surface.surface, res_PictureOf(b)->surface.surface);
  EXPECT_EQ(res_LoadedPictureCount(), 2);
  EXPECT_TRUE(res_ReleaseResource(a));
  // The third pixel of picture 2 has only low blue bits, so it reads 3 in both display formats.
  EXPECT_EQ(At(b, 2, 0), 3);
  // The target is 3 by 1 like the picture, so nothing is stretched and column 12 shows source
  // column 2.
  qd_DrawPicture(b, Rect{10, 10, 13, 11});
  EXPECT_EQ(Pixel(12, 10), 3);
  EXPECT_TRUE(qd_FreeHandle(b));  // a registered picture goes back through the library
  EXPECT_EQ(res_LoadedPictureCount(), 0);
}

TEST_P(Pictures, UnknownHandlesOtherTypesAndNumbersOutsideTheTableAreRefused) {
  Handle stray = nullptr;
  qd_NewHandle(&stray, 8);
  EXPECT_FALSE(res_ReleaseResource(stray));
  // The refused release left the handle alone, so it still has to be disposed of here.
  qd_DisposeHandle(stray);
  EXPECT_EQ(res_LoadPicture(0x434C5554, 1), nullptr);  // not "PICT"
  Surface s;
  // Three pictures are numbered 0 to 2, so 3 is the first number past the end.
  EXPECT_FALSE(res_MakePictureSurface(3, &s));
  EXPECT_FALSE(res_MakePictureSurface(-1, &s));
}

TEST(PictureFile, DamagedLibrariesAreNotOpened) {
  std::vector<PixPicture> pics(1);
  pics[0] = PixPicture{{}, 4, 4, std::vector<uint16_t>(16, 1)};
  std::vector<uint8_t> bytes = res_EncodePictureFile(pics);
  std::string path = TempPath("damaged.pix");
  // Writes the first n bytes, replacing the file. The bytes are captured by reference, so damage
  // done to them later reaches the next write.
  auto write = [&](size_t n) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(n));
  };
  ASSERT_NE(TempFolder(), nullptr);
  write(8);  // a cut header
  EXPECT_FALSE(res_OpenPictureFile(TempFolder(), "damaged.pix"));
  bytes[8] = 0xFF;  // a count the file cannot hold
  bytes[9] = 0xFF;
  // The full length is written this time, so the count is the only thing wrong.
  write(bytes.size());
  EXPECT_FALSE(res_OpenPictureFile(TempFolder(), "damaged.pix"));
  EXPECT_FALSE(res_OpenPictureFile(TempFolder(), "missing.pix"));
  EXPECT_EQ(res_PictureCount(), 0);
}

TEST_P(Pictures, ADamagedLibraryLeavesTheOpenOneInUse) {
  std::vector<PixPicture> one(1);
  one[0] = PixPicture{{}, 4, 4, std::vector<uint16_t>(16, 1)};
  const std::vector<uint8_t> good = res_EncodePictureFile(one);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"cut header", [](auto& b) { b.resize(8); }},
      {"count the file cannot hold", [](auto& b) { b[9] = 0xFF; }},
      {"cut entry table", [](auto& b) { b.resize(kPixHeaderSize + 20); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so one kind of damage does not carry over into the next.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    std::ofstream(TempPath("other.pix"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_FALSE(res_OpenPictureFile(TempFolder(), "other.pix")) << c.what;
    EXPECT_FALSE(res_OpenPictureFile(TempFolder(), "missing.pix")) << c.what;
    // The library opened before still gives its three pictures.
    EXPECT_EQ(res_PictureCount(), 3) << c.what;
    // Picture 2 also tells the libraries apart: the damaged file was made from a single picture,
    // so this one can come only from the library opened in SetUp.
    Handle h = res_LoadPicture(kResourcePict, 2);
    ASSERT_NE(h, nullptr) << c.what;
    EXPECT_EQ(At(h, 2, 0), 3) << c.what;
    EXPECT_TRUE(res_ReleaseResource(h));
  }
}

// Bool() runs every test of the suite with false and with true, and the lambda names the run after
// its pixel format.
INSTANTIATE_TEST_SUITE_P(BothFormats, Pictures, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
