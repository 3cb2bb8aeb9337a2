#pragma once
// The compiled form: a tree of typed nodes, one header per family. The parser
// resolves every name to a slot, an object or a function and picks a node
// specialised for the operand types, so the machine never looks up a name or
// tests a type while running. Integer expressions answer eval_int, reals
// eval_real, everything else eval (node.h). Each family's header holds the code
// that runs hot inline; its nodes_*.cpp holds the rest.

#include "pascal/nodes_calls.h"
#include "pascal/nodes_conversions.h"
#include "pascal/nodes_intrinsics.h"
#include "pascal/nodes_operators.h"
#include "pascal/nodes_sets.h"
#include "pascal/nodes_statements.h"
#include "pascal/nodes_variables.h"
#include "pascal/nodes_variants.h"
