// The picture loader on arbitrary bytes: it either refuses them with a
// GameError or returns a picture no larger than the file can describe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/directx.h"
#include "platform/errors.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::shared_ptr<sg::Surface> s;
    try {
        s = sg::DecodeBmp(bytes, "fuzz.bmp");
    } catch (const sg::GameError&) {
        return 0;
    }
    const auto w = static_cast<size_t>(s->Width()), h = static_cast<size_t>(s->Height());
    // One bit a pixel is the densest a BMP gets.
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || w * h > 8 * size) __builtin_trap();
    unsigned sum = 0;
    for (size_t i = 0; i < w * h; ++i) sum += s->Pixels()[i];
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
