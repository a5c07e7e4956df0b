#include "platform/system/gpu.h"

namespace sg {

// Direct3D is always there: on a machine without a graphics processor
// Windows draws with its own software device.
bool MayHaveGpu() { return true; }

}  // namespace sg
