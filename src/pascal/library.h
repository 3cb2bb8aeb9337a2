#pragma once
// The libraries every engine offers, registered through the host API.

#include "pascal/engine.h"

namespace dln::pascal {

class Registry;

void register_intrinsics(Engine& engine, Registry& reg);
void register_runtime_library(Engine& engine);
void register_class_library(Engine& engine);
void register_exception_class(Engine& engine);

// The native state of an Exception object.
struct ExceptionState : HostObject {
    std::string message;
};

// The text FloatToStr gives: up to 15 significant digits.
std::string float_to_str(double v);

} // namespace dln::pascal
