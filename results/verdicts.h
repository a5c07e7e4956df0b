#pragma once
#include <cstdint>
#include <string>

namespace sg {

// Grid mode: by accuracy band, then by the rate points / round length.
std::string GridVerdict(long accuracy, long points, long roundLength);
// Scope mode: by the final score.
std::string ScopeVerdict(long finalScore);

}  // namespace sg
