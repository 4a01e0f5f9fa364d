#pragma once

#include <string>

namespace rl {

// A random (version 4) GUID in its 36-character text form: 32 lower-case hexadecimal
// digits in groups of 8-4-4-4-12 joined by hyphens. Drawn from the OS's secure source.
std::string newGuid();

}  // namespace rl
