#pragma once
// How the game presents: the renderer both the SDL host and the benchmarks'
// bare SDL floor program use, so that the two are measured alike.
struct SDL_Renderer;
struct SDL_Window;

namespace sg {
// The GPU with vsync where there is one, else SDL's software renderer
// drawing straight into the window. A renderer named in SDL_RENDER_DRIVER
// is taken as asked. Null when none can be made.
SDL_Renderer* CreateRenderer(SDL_Window* window);
}  // namespace sg
