// The gadget toolkit: gadget graphics (image sets mapped from a .gdg file) and image drawing,
// gadgets and gadget lists built from 7-integer row tables, presses and hover, scroll bars,
// two-axis sliders, panes, pop-up image menus, list boxes and saved screen areas.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gen/ids.h"
#include "shell/dd.h"
#include "shell/in.h"
#include "shell/snd.h"

struct DrawingPort;

// ---------------------------------------------------------------------------------------------
// Gadget graphics
// ---------------------------------------------------------------------------------------------

// The two gadget graphics files of the graphics folder.
constexpr int32_t kGraphicsScreens = 0;  // "ScrnGadg.gdg", the menu screens
constexpr int32_t kGraphicsBattle = 1;   // "GameGadg.gdg", during a battle
constexpr size_t kGdgHeaderSize = 12;
constexpr size_t kGdgSetEntrySize = 44;
constexpr size_t kGdgImageEntrySize = 16;

// Maps file 0 or 1 (any other value is fatal); on a 5-6-5 display the view is copy-on-write and
// every image is converted in place once.
void gdg_LoadGraphics(int32_t which);
void gdg_UnloadGraphics();
void gdg_ClearGraphics();
// Uses bytes already in memory as the gadget graphics (a kit-built file in tests); converted in
// place to 5-6-5 when convert565 is set. The bytes must outlive the use.
void gdg_UseGraphicsBytes(uint8_t* bytes, size_t size, bool convert565);
int32_t gdg_LoadedFile();  // -1 when nothing is mapped

// The file's codec, shared by the loader's tests and the data kit: images of 5-5-5 pixels.
struct GdgImage {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;  // width x height, rows from the top
};
struct GdgSet {
  char name[36] = {};
  std::vector<GdgImage> images;
};
std::vector<uint8_t> gdg_EncodeFile(const std::vector<GdgSet>& sets);
uint32_t gdg_SetCount();

// The set's image table (16-byte entries in the file), or null when set >= set count.
const uint8_t* gdg_ImageTable(uint32_t set);
// Pixels of image n of the set, null unless they lie wholly inside the file.
const uint16_t* gdg_ImagePixels(uint32_t set, uint32_t n);
// Width in the low half, height in the high half; 0 x 0 for a missing image.
uint64_t gdg_ImageSize(uint32_t set, uint32_t n);
struct ImageSize {
  int32_t width, height;
};
void gdg_GetImageEntry(uint32_t set, uint32_t n, ImageSize* out);
void gdg_GetImageRect(uint32_t set, Rect* out);  // {0, 0, w, h} of image 0
uint32_t gdg_ImageCount(uint32_t set);           // 0 for a missing set

void gdg_DrawImage(DrawingPort* port, uint32_t set, int32_t x, int32_t y, uint32_t n, int32_t keyed);
void gdg_DrawImageKeyed(DrawingPort* port, uint32_t set, int32_t x, int32_t y, uint32_t n);
void gdg_DrawImagePart(DrawingPort* port, uint32_t set, const Rect& part, int32_t x, int32_t y);
void gdg_DrawImagePartKeyed(DrawingPort* port, uint32_t set, const Rect& part, int32_t x, int32_t y);

// The layout origin added to every position taken from a gadget table.
struct LayoutPoint {
  int32_t x, y;
};
void gdg_SetLayoutOrigin(int32_t x, int32_t y);
LayoutPoint gdg_LayoutOrigin();
void gdg_ClearLayoutOrigin();

// ---------------------------------------------------------------------------------------------
// Gadgets
// ---------------------------------------------------------------------------------------------

enum GadgetKind : uint32_t {
  kGadgetPicture = 0,
  kGadgetPushButton = 1,
  kGadgetCheckButton = 2,
  kGadgetScrollBar = 3,
  kGadgetSlider2D = 4,
  kGadgetPane = 5,
  kGadgetBlocker = 6,
  kGadgetMenuBelow = 7,
  kGadgetMenuAtClick = 8,
  kGadgetListBox = 9,
  kGadgetImageToggle = 10,
  kGadgetHeldButton = 11,
  kGadgetHeldHoverButton = 12,
  kGadgetHeldToggle = 13,
  kGadgetHeldHoverToggle = 14,
  kGadgetSelectButton = 15,
  kGadgetShapedPicture = 16,
  kGadgetShapedPictureAlt = 17,
};

// Gadget flags.
constexpr uint32_t kGadgetPressed = 1, kGadgetChecked = 2, kGadgetDisabled = 4, kGadgetPrivateList = 8,
                   kGadgetHover = 16, kGadgetHidden = 32;

using GadgetCallback = void (*)(int32_t result);
using StateCallback = void (*)(void* userData);

struct Gadget;
struct ScrollBarState;
struct Slider2DState;
struct PaneState;
struct PopUpMenuState;
struct ListBoxState;

struct Gadget {
  Gadget(uint32_t kind, const Rect& rect, uint32_t imageSet, void* kindData);
  ~Gadget();
  Gadget(const Gadget&) = delete;
  Gadget& operator=(const Gadget&) = delete;

  uint32_t kind;
  int32_t index = -1;
  uint32_t imageSet;
  Rect rect;  // right and bottom exclusive, in the target's coordinates
  uint32_t flags = 0;
  int32_t currentImage = 0;
  ScrollBarState* scrollBar = nullptr;
  Slider2DState* slider = nullptr;
  PaneState* pane = nullptr;
  void* kindData = nullptr;  // PopUpMenuState (kinds 7, 8) or ListBoxState (kind 9)
  int16_t clickFlags = 0;
  GadgetCallback callback = nullptr;
  DrawingPort* target = nullptr;
  int32_t dragX = 0, dragY = 0;
  uint8_t transparent = 0;
};

class GadgetList {
 public:
  std::vector<Gadget*> gadgets;  // null entries allowed
  DrawingPort* target = nullptr;
  int32_t defaultButton = -1;
};

// One row of a screen's gadget table.
struct GadgetRow {
  int32_t index, imageSet, kind, x, y, width, height;
};
struct GadgetTable {
  int32_t rowCount;
  const GadgetRow* rows;
};

struct GadgetRowBuilder {
  GadgetList* list = nullptr;
  uint8_t transparent = 1;
  uint8_t hidden = 0;
  uint8_t checked = 0;
  uint8_t enabled = 1;
  int32_t rowIndex = -1;
  GadgetCallback rowCallback = nullptr;
  GadgetCallback defaultCallback = nullptr;
};

GadgetList* gdg_CreateList(DrawingPort* target, int32_t n);
void gdg_PutInList(Gadget* gadget, GadgetList* list, int32_t index);
Gadget* gdg_Get(GadgetList* list, int32_t i);
int32_t gdg_Count(const GadgetList* list);
void gdg_InitRowBuilder(GadgetRowBuilder* builder);
void gdg_ResetRowBuilder(GadgetRowBuilder* builder);
// Builds the gadget of the builder's row (index names the same row); null for a row the table lacks.
Gadget* gdg_CreateFromRow(GadgetRowBuilder* builder, const GadgetTable& table, int32_t index);
void gdg_Destroy(Gadget* gadget);
void gdg_FreeList(GadgetList* list);
void gdg_Move(Gadget* gadget, int16_t dx, int16_t dy);
void gdg_MoveList(GadgetList* list, int16_t dx, int16_t dy);

void gdg_SetImageSet(Gadget* g, uint32_t set);
void gdg_SetImage(Gadget* g, int32_t n);
void gdg_SetEnabled(Gadget* g, bool on);
bool gdg_IsEnabled(const Gadget* g);
void gdg_Hide(Gadget* g);
void gdg_Show(Gadget* g);
bool gdg_IsHidden(const Gadget* g);
int16_t gdg_GetClickFlags(const Gadget* g);
void gdg_SetCallback(Gadget* g, GadgetCallback callback);
void gdg_SetChecked(Gadget* g, bool on);
bool gdg_IsChecked(const Gadget* g);

void gdg_Draw(Gadget* g);
void gdg_DrawButton(Gadget* g);
void gdg_DrawToggle(Gadget* g);
void gdg_DrawCurrentImage(Gadget* g);
void gdg_DrawList(GadgetList* list);
// The image a button or toggle kind shows for its flags (stored as the current image by the draw).
int32_t gdg_ChooseImage(const Gadget* g);

// True when the point hits the gadget's picture (always inside the rectangle when not transparent).
bool gdg_HitPixel(InputPoint point, const Gadget* g);
bool gdg_HitPixel(int32_t x, int32_t y, const Gadget* g);

int32_t gdg_HitTest(GadgetList* list, int32_t x, int32_t y, int16_t clickFlags);
int32_t gdg_PressReturn(GadgetList* list, uint32_t key);
int32_t gdg_UpdateHover(GadgetList* list, InputPoint point);
void gdg_DrawHoverGadgets(GadgetList* list);

// Held presses of kinds 11..14, tracked frame by frame by the battle interface's input step.
constexpr int32_t kHeldIdle = 0, kHeldButton = 1, kHeldToggle = 2;
void ord_BeginButtonPress(Gadget* g, int32_t x, int32_t y);
void ord_BeginTogglePress(Gadget* g, int32_t x, int32_t y);
uint8_t ord_TrackButtonPress();
uint8_t ord_EndButtonPress();
uint8_t ord_TrackTogglePress();
uint8_t ord_EndTogglePress();
Gadget* ord_PressedGadget();
int32_t ord_HeldPressMode();  // kHeld*

// ---------------------------------------------------------------------------------------------
// Scroll bars, sliders, panes
// ---------------------------------------------------------------------------------------------

struct ScrollBarState {
  uint32_t backgroundSet = 0, firstArrowSet = 0, secondArrowSet = 0, thumbSet = 0;
  uint8_t vertical = 0;
  int16_t value = 0, minimum = 0, maximum = 0;
  Rect bar{}, firstArrow{}, secondArrow{}, thumb{}, track{};
  StateCallback callback = nullptr;
  void* userData = nullptr;
  int32_t repeatDelay = 0;  // ms between repeated arrow steps
  int16_t step = 0, page = 0;
};

struct Slider2DState {
  uint32_t backgroundSet = 0, thumbSet = 0;
  int32_t x = 0, y = 0;
  int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  Rect slider{}, thumb{};
  StateCallback callback = nullptr;
  void* userData = nullptr;
  Surface* background = nullptr;  // set by the owner; drawn in place of image 0
  int32_t extra = 0;
};

struct PaneItem {
  Gadget* child = nullptr;
  int32_t x = 0, y = 0;
  PaneItem* next = nullptr;
};

struct PaneState {
  Rect home{}, view{};
  int32_t lastX = 0, lastY = 0;
  PaneItem* selected = nullptr;
  PaneItem* first = nullptr;
  StateCallback callback = nullptr;
  void* userData = nullptr;
  DrawingPort* background = nullptr;  // what the pane covers
  Rect saved{};
  uint8_t mustSave = 0;
  uint8_t allowNone = 0;
};

Gadget* gdg_CreateScrollBar(const GadgetTable& table, void* kindData, const GadgetRow& row, uint32_t firstArrowSet,
                            uint32_t thumbSet, uint32_t secondArrowSet, uint8_t vertical);
void gdg_SetupScrollBar(Gadget* g, int16_t minimum, int16_t maximum, int16_t value, StateCallback callback,
                        void* userData, int32_t repeatDelay, int16_t step, int16_t page);
int32_t gdg_PlaceScrollThumb(ScrollBarState* s);
void gdg_DrawScrollBar(Gadget* g);
void gdg_ScrollStepBack(Gadget* g);
void gdg_ScrollStepForward(Gadget* g);
void gdg_DragScrollThumb(Gadget* g, int32_t x, int32_t y);
void gdg_PressScrollBar(Gadget* g, int32_t x, int32_t y);
bool gdg_RepeatWhileHeld(int32_t x, int32_t y, const Rect& rect, uint32_t set, uint32_t normalImage,
                         uint32_t pressedImage, void (*action)(Gadget*), Gadget* argument, int32_t delay);

Gadget* gdg_CreateSlider2D(const GadgetTable& table, void* kindData, const GadgetRow& row, uint32_t thumbSet);
void gdg_SetupSlider2D(Gadget* g, int16_t xMin, int16_t xMax, int16_t yMin, int16_t yMax, int32_t x, int32_t y,
                       StateCallback callback, void* userData, int32_t extra);
void gdg_PlaceSlider2DThumb(Slider2DState* s);
void gdg_DrawSlider2D(Gadget* g);
void gdg_DragSlider2D(Gadget* g, int32_t x, int32_t y);

Gadget* gdg_CreatePane(const GadgetTable& table, void* kindData, const GadgetRow& row);
void gdg_SetupPane(Gadget* g, StateCallback callback, void* userData);
PaneItem* gdg_AddPaneItem(Gadget* pane, Gadget* child, int32_t x, int32_t y);
void gdg_SelectPaneItem(Gadget* g, int32_t index);
void gdg_SetPaneAllowNone(Gadget* g, uint8_t flag);
void gdg_UpdatePaneView(Gadget* g);
void gdg_ClampPaneView(Gadget* g);
void gdg_BlitPane(Gadget* g);
void gdg_DragPane(Gadget* g, int32_t x, int32_t y);
void gdg_ClickPane(Gadget* g, int32_t x, int32_t y);

// ---------------------------------------------------------------------------------------------
// Pop-up menus, list boxes, saved areas
// ---------------------------------------------------------------------------------------------

constexpr int32_t kMenuMaxItems = 20;
constexpr uint32_t kMenuItemDisabled = 4;

struct PopUpMenuState {
  int16_t itemCount = 0;
  uint32_t firstItemSet = 0;
  int16_t selected = 0;
  Rect menu{};
  int16_t xOffset = 0, yOffset = 0;
  DrawingPort* surface = nullptr;
  uint32_t itemFlags[kMenuMaxItems] = {};
};

constexpr int32_t kListBoxMaxRows = 500;

struct ListBoxRow;
using ListBoxDraw = uint8_t (*)(ListBoxRow* row, const Rect& rect, int32_t argument);
using ListBoxClick = uint8_t (*)(ListBoxRow* row, const Rect& rect, int32_t x, int32_t y);

struct ListBoxRow {
  uint32_t imageSet = uint32_t(-1);
  int16_t rowNumber = 0;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  int32_t value = 0;
  ListBoxDraw firstPass = nullptr, secondPass = nullptr;
  ListBoxClick click = nullptr;
  int32_t ownerWord = 0;
  int32_t ownerWords[15];
};

struct ListBoxState {
  int16_t rowCount = 0;
  DrawingPort* port = nullptr;
  ListBoxRow rows[kListBoxMaxRows];
};

struct SavedArea {
  Rect rect{};   // on the source port
  Rect local{};  // {0, 0, width, height}
  DrawingPort* source = nullptr;
  DrawingPort* work = nullptr;
  DrawingPort* background = nullptr;
};

void gdg_SetupMenu(Gadget* g, uint32_t firstItemSet, int16_t count, int16_t xOffset, int16_t yOffset);
void gdg_RenderMenuItems(Gadget* g);
void gdg_SetMenuSelection(Gadget* g, int16_t i);
int16_t gdg_GetMenuSelection(const Gadget* g);
void gdg_EnableMenuItem(Gadget* g, int32_t i, bool on);
void gdg_GetSavedRect(Rect* out);
void gdg_SetSavedRect(const Rect& rect);
// The battle interface sets or clears this when it opens its order menu; initially set.
void gdg_SetMenuHoldMode(bool on);
bool gdg_MenuHoldMode();
void gdg_TrackMenuHover(Gadget* g, PopUpMenuState* state, int32_t x, int32_t y, const Rect& menuRect,
                        DrawingPort* port);
int32_t gdg_PopUpMenu(Gadget* g, DrawingPort* port, const Rect& bounds, int32_t pressX, int32_t pressY, int32_t cursorX,
                      int32_t cursorY);
void gdg_DrawMenuFrame(const Rect& rect);
int16_t gdg_TrackPopUpMenu(Gadget* g, int32_t x, int32_t y);
void gdg_DrawMenuGadget(Gadget* g);

Gadget* gdg_CreateListBox(DrawingPort* port, const Rect& rect);
void gdg_ClearListBox(Gadget* g);
int32_t gdg_AddListBoxRow(Gadget* g, uint32_t set, int32_t value, ListBoxDraw firstPass, ListBoxDraw secondPass,
                          ListBoxClick click);
uint8_t gdg_DrawListBox(Gadget* g, int32_t argument);
int32_t gdg_ClickListBox(Gadget* g, int32_t x, int32_t y);

SavedArea* gfx_NewSavedArea(DrawingPort* port, const Rect& rect);
void gfx_ResetSavedArea(SavedArea* area);
void gfx_PutSavedArea(SavedArea* area);
void gfx_FreeSavedArea(SavedArea* area);
