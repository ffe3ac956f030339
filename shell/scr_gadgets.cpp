// The mode manager's calls into the gadget toolkit.
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/scr_calls.h"

void scrc_UpdateGadgetHover(GadgetList* gadgets) {
  InputPoint p{0, 0};
  in_GetCursorPos(&p);
  gdg_UpdateHover(gadgets, p);  // the hovered index; every hover-sensitive gadget is redrawn
  gdg_DrawHoverGadgets(gadgets);
}
GadgetList* scrc_CreateGadgetList(int32_t slots, DrawingPort* port) { return gdg_CreateList(port, slots); }
void scrc_FreeGadgetList(GadgetList* gadgets) { gdg_FreeList(gadgets); }
void scrc_SetGadgetListPort(GadgetList* gadgets, DrawingPort* port) {
  if (!gadgets) return;
  gadgets->target = port;
  for (Gadget* g : gadgets->gadgets)
    if (g) g->target = port;
}

void scrc_ResetGadgetLayout() {
  scrc_Log("ResetGadgetLayout");
  gdg_ClearLayoutOrigin();
}
