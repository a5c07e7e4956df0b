#pragma once
// The click regions: open rectangles tested on the stored pointer position.

namespace sg {

struct Region {
    double Left, Top, Right, Bottom;
    // Strict on all four sides, so a point on an edge misses: QuitBox fails at x 270.
    bool Holds(float x, float y) const { return Left < x && x < Right && Top < y && y < Bottom; }
};

constexpr Region GridModeTile{100, 170, 350, 420};
constexpr Region ScopeModeTile{450, 170, 700, 420};
constexpr Region QuitBox{270, 540, 410, 600};
constexpr Region StartButton{36, 541, 135, 581};
constexpr Region MenuButton{148, 541, 256, 581};
constexpr Region RoundLengthDownButton{259, 539, 285, 589};
constexpr Region RoundLengthUpButton{404, 539, 430, 589};
constexpr Region LevelDownButton{440, 539, 466, 589};
constexpr Region LevelUpButton{587, 539, 613, 589};
constexpr Region ScopeLevelDownButton{299, 543, 324, 590};
constexpr Region ScopeLevelUpButton{445, 543, 470, 590};
constexpr Region ShootingGrid{69, 48, 473, 452};
// Opens the « Carnet de tir » from the menu's black ground, clear of the tiles and the quit box.
constexpr Region CarnetButton{480, 545, 670, 590};

}  // namespace sg
