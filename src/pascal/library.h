#pragma once
// The libraries every engine offers, registered through the host API.

#include "pascal/engine.h"

#include <optional>
#include <vector>

namespace dln::pascal {

class Registry;

void register_intrinsics(Engine& engine, Registry& reg);
void register_runtime_library(Engine& engine);
void register_class_library(Engine& engine);
void register_exception_class(Engine& engine);
void register_variant_library(Engine& engine);

// The native state of an Exception object.
struct ExceptionState : HostObject {
    std::string message;
};

// "(erNoError, erCannotImport, ...)": the TIFException type scripts see,
// its values in the order of ErrorType.
std::string error_type_declaration();

// The standard exception classes, parent first; run-time errors are raised as
// them so that `on E: EConvertError do` works.
struct ErrorClass {
    const char* name;
    const char* parent;
};
const std::vector<ErrorClass>& error_classes();
// The class a handler sees for a run-time error: the one it was raised as
// (class_name), else the one its type stands for, else "Exception".
const char* error_class_name(ErrorType type, const char* class_name);

// The host's file access; a script error when the host gave none.
const FileAccess& file_access(Call& c);

// The text FloatToStr gives: up to 15 significant digits.
std::string float_to_str(double v);
// StrToInt's reading of a number (wide: Int64); nullopt when it is none.
std::optional<std::int64_t> parse_int(std::string_view s, bool wide);
// StrToFloat's reading of a number; nullopt when it is none.
std::optional<double> parse_float(std::string_view s);

} // namespace dln::pascal
