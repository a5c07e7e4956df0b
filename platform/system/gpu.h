#pragma once
// Whether a graphics processor may be there to draw with: one file per system.

namespace sg {

bool MayHaveGpu();

}  // namespace sg
