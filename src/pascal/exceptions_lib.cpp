// The Exception class scripts raise and catch: `raise Exception.Create('...')`,
// `on E: Exception do ... E.Message`. Every run-time error a handler sees is
// an Exception (or the class of the object a script raised), its Message the
// error's text; errors Delphi gives a class of its own (a division by zero, a
// failed conversion) are raised as that class, so `on E: EConvertError do`
// works as a Delphi programmer expects.

#include "pascal/library.h"
#include "pascal/types.h"

namespace dln::pascal {

namespace {
ExceptionState& state_of(Call& c) {
    auto* s = dynamic_cast<ExceptionState*>(c.self());
    if (!s) {
        throw ScriptError(ErrorType::erNullPointerException, "Nil object");
    }
    return *s;
}
} // namespace

const std::vector<ErrorClass>& error_classes() {
    // Delphi's tree, for the errors this engine raises.
    static const std::vector<ErrorClass> classes = {
        {"EAbort", "Exception"},           {"EAssertionFailed", "Exception"},
        {"EConvertError", "Exception"},    {"EInvalidCast", "Exception"},
        {"EOutOfMemory", "Exception"},     {"EExternal", "Exception"},
        {"EIntError", "EExternal"},        {"EDivByZero", "EIntError"},
        {"ERangeError", "EIntError"},      {"EIntOverflow", "EIntError"},
        {"EMathError", "EExternal"},       {"EInvalidOp", "EMathError"},
        {"EZeroDivide", "EMathError"},     {"EOverflow", "EMathError"},
        {"EAccessViolation", "EExternal"}, {"EStackOverflow", "EExternal"},
        {"EVariantError", "Exception"},    {"EStringListError", "Exception"},
        {"EStreamError", "Exception"},     {"EFOpenError", "EStreamError"},
        {"EFCreateError", "EStreamError"}, {"EReadError", "EStreamError"},
        {"EWriteError", "EStreamError"},
    };
    return classes;
}

const char* error_class_name(ErrorType type, const char* class_name) {
    if (class_name) {
        return class_name;
    }
    switch (type) {
    case ErrorType::ErDivideByZero:
        return "EDivByZero";
    case ErrorType::ErOutOfRange:
        return "ERangeError";
    case ErrorType::ErMathError:
        return "EMathError";
    case ErrorType::erOutOfMemory:
        return "EOutOfMemory";
    case ErrorType::erOutOfStackRange:
        return "EStackOverflow";
    case ErrorType::erNullPointerException:
        return "EAccessViolation";
    case ErrorType::erNullVariantError:
    case ErrorType::ErTypeMismatch:
        return "EVariantError";
    default:
        return "Exception";
    }
}

void register_exception_class(Engine& e) {
    // What a handler may ask of any object it catches.
    e.add_class("TObject", "").method("function ClassName: string;", [](Call& c) {
        c.result_string(c.self_ref()->cls->name);
    });
    e.add_class("Exception", "TObject")
        .factory([] { return std::unique_ptr<HostObject>(std::make_unique<ExceptionState>()); })
        .method("constructor Create(const Msg: string);",
                [](Call& c) { state_of(c).message = std::string(c.string(0)); })
        .property(
            "Message: string", [](Call& c) { c.result_string(state_of(c).message); },
            [](Call& c) { state_of(c).message = std::string(c.string(0)); });
    // Exception.CreateFmt(Msg, [Args]) is Create(Format(Msg, [Args])): the
    // parser builds it, since Format's argument list is no host type.
    for (const ErrorClass& c : error_classes()) {
        e.add_class(c.name, c.parent);
    }
}

} // namespace dln::pascal
