#pragma once
// A small painter for the build-time art: pictures are painted in floating
// point RGB with antialiased shapes, then dithered onto the game's palette.
#include <cstdint>
#include <functional>
#include <vector>

namespace art {

struct Col {
    float r = 0, g = 0, b = 0;
};
inline Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Col operator-(Col a, Col b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Col operator*(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Col Mix(Col a, Col b, float t);
constexpr Col Rgb(int r, int g, int b) { return {float(r), float(g), float(b)}; }
Col Scale(Col c, float k);       // brightness, clamped to 0..255
Col Desaturate(Col c, float t);  // t = 1 gives grey

// Integer rectangle, right and bottom excluded.
struct Box {
    int x0, y0, x1, y1;
};

class Canvas {
public:
    Canvas(int w, int h, Col fill);
    // A picture for a keyed sprite: everything starts see-through.
    static Canvas Keyed(int w, int h);

    int W() const { return w_; }
    int H() const { return h_; }
    bool IsKeyed() const { return keyed_; }
    bool Clear(int x, int y) const { return keyed_ && clear_[Idx(x, y)] != 0; }
    Col Get(int x, int y) const { return px_[Idx(x, y)]; }
    // Coverage a in 0..1. On a see-through pixel of a keyed picture only a
    // mostly covered pixel becomes solid: the key is all or nothing.
    void Put(int x, int y, Col c, float a = 1.f);
    void Set(int x, int y, Col c) { px_[Idx(x, y)] = c; }
    void MakeClear(int x, int y);
    void Fill(Box b, Col c);
    // Copies another canvas in at (x, y), leaving its see-through pixels out.
    void Draw(const Canvas& src, int x, int y);

private:
    size_t Idx(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
    int w_, h_;
    bool keyed_ = false;
    std::vector<Col> px_;
    std::vector<uint8_t> clear_;
};

// Shapes are signed distances in pixels, negative inside; (x, y) is a point
// in pixel space, pixel centres lying at i + 0.5.
using Sdf = std::function<float(float x, float y)>;
using Shader = std::function<Col(float x, float y)>;

Sdf Circle(float cx, float cy, float r);
Sdf Ring(float cx, float cy, float r, float halfWidth);
Sdf Rect(float x0, float y0, float x1, float y1, float radius = 0);
Sdf Segment(float ax, float ay, float bx, float by, float halfWidth);
Sdf Polygon(std::vector<std::pair<float, float>> pts);
Sdf Ellipse(float cx, float cy, float rx, float ry);
Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Expand(Sdf a, float r);

// Paints a shape within the bounds (clipped to the canvas).
void Paint(Canvas& c, Box bounds, const Sdf& shape, const Shader& shade, float opacity = 1.f);
void Paint(Canvas& c, Box bounds, const Sdf& shape, Col colour, float opacity = 1.f);
// Runs a shader over a rectangle with no shape: a full-cover fill.
void Shade(Canvas& c, Box b, const Shader& shade);

// A raised (or, with sunken, recessed) bevelled frame of the given width
// just inside the box, light from the top left.
void Bevel(Canvas& c, Box b, int width, Col light, Col dark, bool sunken = false);

// Smooth value noise in 0..1 and its fractal sum.
float Noise(float x, float y, uint32_t seed);
float Fbm(float x, float y, uint32_t seed, int octaves = 4);
uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);

// A small deterministic generator for scattering things.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next();
    float Uniform(float lo = 0.f, float hi = 1.f);

private:
    uint64_t s_;
};

// The picture in palette indices: ordered dithering between the nearest
// palette colours; see-through pixels become magenta, and no solid pixel
// ever does.
std::vector<uint8_t> ToIndices(const Canvas& c);
// The indices back in colour, for previews.
Canvas FromIndices(const std::vector<uint8_t>& idx, int w, int h);

// Box-filtered shrink by an integer factor, and a small blur.
Canvas Shrink(const Canvas& c, int factor);
Canvas Resample(const Canvas& src, float sx0, float sy0, float scale, int w, int h);
void Blur(Canvas& c, int radius);

}  // namespace art
