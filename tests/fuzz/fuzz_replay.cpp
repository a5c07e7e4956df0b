// The replay reader on arbitrary bytes: it refuses with ReplayError or
// accepts, and what it accepts is a file it would write itself, byte for
// byte. The bytes are tried as a whole file, and as the tape of a file whose
// checksum is right, which the fuzzer could seldom make by itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/replay.h"

namespace {
void Check(const std::vector<uint8_t>& bytes) {
    try {
        const sg::Replay replay = sg::DecodeReplay(bytes);
        if (sg::EncodeReplay(replay) != bytes) __builtin_trap();
    } catch (const sg::ReplayError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(std::vector<uint8_t>(data, data + size));
    sg::Replay wrapped;
    wrapped.mode = 1;
    wrapped.state = {1};
    wrapped.tape.assign(data, data + size);
    Check(sg::EncodeReplay(wrapped));
    return 0;
}
