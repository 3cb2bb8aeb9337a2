// The Exception class scripts raise and catch: `raise Exception.Create('...')`,
// `on E: Exception do ... E.Message`. Every run-time error a handler sees is
// an Exception (or the class of the object a script raised), its Message the
// error's text.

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
}

} // namespace dln::pascal
