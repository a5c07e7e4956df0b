#pragma once
// The look shared by every screen: a fairground stall of dark varnished
// planks, brass trim, red lacquered buttons and cream sign-writing.
#include <string>

#include "tools/font.h"
#include "tools/raster.h"

namespace art {

// Varnished planks; vertical planks run along y.
Col Wood(float x, float y, uint32_t seed, bool vertical, float plank);
// Ivory paint on boards, for the back wall of the stall.
Col Cream(float x, float y);
// Polished brass along a strip: t is 0 at its lit edge and 1 at its dark one.
Col Brass(float t);

void FillWood(Canvas& c, Box b, uint32_t seed, bool vertical = true, float plank = 46.f);
// A brass moulding of the given width around the outside of a box.
void BrassFrame(Canvas& c, Box inner, int width);
// A raised button filling the box, a caption centred on it; the caption
// "-" and "+" are drawn as bars, crisper than any font's.
void Button(Canvas& c, Box b, const std::string& caption, int pixels = 22);
// A recessed black window for a number the game draws.
void Well(Canvas& c, Box b);

Lettering SignWriting();  // cream with a dark outline
Lettering GoldLettering();
Lettering RedLettering();

}  // namespace art
