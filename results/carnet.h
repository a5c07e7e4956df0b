#pragma once
// Where the « Carnet de tir » draws its chart, for the screen and its tests.
#include <cstddef>
#include <memory>

#include "platform/directx.h"
#include "results/shooting_log.h"

namespace sg {

// Where a best's score is drawn, its date 22 rows below: the row of a
// level, the column of a grid round length (0: 15 s, 1: 30 s, 2: 45 s) and
// the scope column.
int CellY(int level);
int GridCellX(int lengthIndex);
int ScopeCellX();

// The chart's range: its top and bottom scores, 0 always inside.
struct ChartScale {
    int top = 0, bottom = 0;
};
ChartScale ScaleOf(const Carnet& c);
// The screen row of a score, and the left column of the i-th bar (10 px wide).
int ChartY(const ChartScale& s, int value);
int ChartBarX(size_t i);

// The screen's still parts: wood, brass wells, the Menu button and the chart's bars.
std::shared_ptr<Surface> PaintCarnet(const Carnet& c);

}  // namespace sg
