#pragma once
// One line of key figures at the end of a run, for a person or a script.
#include <string>

namespace pw {
class Engine;
std::string HeadlessSummary(Engine& engine);
}  // namespace pw
