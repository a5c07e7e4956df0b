/*
 * Looks for graphics device nodes by existence alone; none is opened.
 */
#include <unistd.h>

#include "platform/system/gpu.h"

namespace sg {

bool MayHaveGpu() {
    return ::access("/dev/dri", F_OK) == 0 || ::access("/dev/nvidia0", F_OK) == 0 ||
           ::access("/dev/nvidiactl", F_OK) == 0;
}

}  // namespace sg
