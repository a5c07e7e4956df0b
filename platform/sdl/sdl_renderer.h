#pragma once
// How the game presents: the renderer both the SDL host and the benchmarks'
// bare SDL floor program use, so that the two are measured alike, and how a
// whole frame goes into it.
struct SDL_Renderer;
struct SDL_Window;
struct SDL_Texture;

namespace sg {
// The GPU with vsync where there is one, else SDL's software renderer
// drawing straight into the window. A renderer named in SDL_RENDER_DRIVER
// is taken as asked. Null when none can be made.
SDL_Renderer* CreateRenderer(SDL_Window* window);
// Black bars, then the whole frame texture scaled into the 4:3 box of an
// output of outW x outH pixels. False when SDL refuses either.
bool CopyLetterboxed(SDL_Renderer* renderer, SDL_Texture* frame, int outW, int outH);

}  // namespace sg
