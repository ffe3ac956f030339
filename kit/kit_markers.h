// The kit's battle-map marker pictures (facing markers, tile marks, team icons and their
// highlights, order markers, waypoint icons, the strategic theatre map) and the gadget images of
// the small maps (the map points' owner marks, the battle file's map titles, the navigator's dots and frame).
#pragma once
#include <string>
#include <vector>

#include "Tools/pic.h"
#include "shell/gdg.h"
#include "kit/kit.h"

// Draws a text centred in a 5-5-5 pixel buffer in a palette colour.
using KitLabel = void (*)(std::vector<uint16_t>& pixels, int width, int height, const std::string& text, int colour);

// Puts the marker pictures at their numbers of the picture library (the list grows as needed).
void kit_AddMarkerPictures(std::vector<PixPicture>& pictures);
// The images of a gadget set drawn here; false for a set this file does not draw.
bool kit_MarkerGadgetImages(const kit::Context& ctx, int set, KitLabel label, std::vector<GdgImage>* images);
// The zoomed-out battle view's map titles, one image per map slot named after the map.
bool kit_MapTitleImages(const kit::Context& ctx, KitLabel label, std::vector<GdgImage>* images);
// The images of the gadget sets that show a battle-group type by its row; false for other sets.
bool kit_GroupGadgetImages(const kit::Context& ctx, int set, KitLabel label, std::vector<GdgImage>* images);
