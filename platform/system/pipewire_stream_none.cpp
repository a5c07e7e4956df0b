/*
 * Start always refuses and Failed always reports true, so fill is never called here.
 */
#include "platform/system/pipewire_stream.h"

namespace sg {

struct PipeWireStream::Impl {};

bool PipeWireStream::Start(Fill, void*) { return false; }
void PipeWireStream::SetActive(bool) {}
void PipeWireStream::Adapt() {}
void PipeWireStream::Stop() {}
bool PipeWireStream::Failed() const { return true; }

}  // namespace sg
