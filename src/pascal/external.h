#pragma once
// Routines a script declares `external`: reading the directive's text, the C
// shape of their parameters, and what a call does when the host offers no
// calls into libraries. The host's binder (Engine::set_external_binder)
// decides the rest.

#include "pascal/types.h"

#include <string>
#include <string_view>

namespace dln::pascal {

// stdcall, cdecl, register, pascal, safecall (lower case): accepted, and on
// Linux all one convention.
bool is_call_convention(std::string_view lname);

// The routine of sig declared `external 'spec' [name 'symbol']` with
// convention (may be ""). spec is "symbol@library [words]" or, with a name
// clause or without '@', the library. Throws DeclarationError for a type no
// library call takes or a spec that names no library.
ExternalRoutine external_routine(const Signature& sig, const std::string& spec,
                                 const std::string& symbol, std::string convention);

// Fills routine's parameters and result from sig (see external_routine).
void native_shape(const Signature& sig, ExternalRoutine& routine);

// What a call of an external routine does in a host that set no binder.
HostFunction unbound_external(const ExternalRoutine& routine);

} // namespace dln::pascal
