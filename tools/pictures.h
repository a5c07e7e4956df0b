#pragma once
// Every picture of the game, painted at full colour before dithering.
#include "tools/raster.h"

namespace art {

// Sprites, keyed: see-through where the game shows what lies behind.
Canvas GoodTarget();    // Target1.bmp
Canvas BadTarget();     // Target2.bmp
Canvas ScopeTarget();   // Target3.bmp
Canvas Crosshair();     // Mire.bmp
Canvas ScopeReticle();  // Mire2.bmp
Canvas Cartridges();    // Bullets.bmp

// Screens and tiles, solid.
Canvas GridScreen();   // back.bmp
Canvas ScopeScreen();  // back2.bmp
Canvas GridTile();     // Menu2.bmp, the left menu tile
Canvas ScopeTile();    // Menu1.bmp, the right menu tile

// The range seen through the scope and with the naked eye.
Canvas RangeClose();  // back21.bmp
Canvas RangeFar();    // back22.bmp

// Pieces shared between pictures.
void DrawBullseye(Canvas& c, float cx, float cy, float r);
void DrawBomb(Canvas& c, float cx, float cy, float scale);
// The range in close view, at any size, for the scope tile.
Canvas RangeView(float zoom, int w, int h, float centreX, float centreY);

}  // namespace art
