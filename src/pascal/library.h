#pragma once
// The libraries every engine offers, registered through the host API.

#include "pascal/engine.h"

namespace dln::pascal {

class Registry;

void register_intrinsics(Engine& engine, Registry& reg);
void register_runtime_library(Engine& engine);
void register_class_library(Engine& engine);

// The host's file access; a script error when the host gave none.
const FileAccess& file_access(Call& c);

// The text FloatToStr gives: up to 15 significant digits.
std::string float_to_str(double v);

} // namespace dln::pascal
