#pragma once
// Which sound server a desktop runs: one file per system.

namespace sg {

// The desktop's PulseAudio server is PipeWire's (pipewire-pulse), so its
// sound cards are PipeWire's too; false where that cannot be told.
bool PipeWireServesPulseAudio();

}  // namespace sg
