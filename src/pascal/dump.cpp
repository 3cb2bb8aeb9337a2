// A readable listing of the compiled form: every routine's node tree with the
// slots it resolved, for debugging the compiler.

#include "pascal/engine.h"
#include "pascal/nodes.h"

namespace dln::pascal {

namespace {
// Writes each node on its own line, indented two spaces per depth, with its name, detail,
// expression type when known and line:col, then its children one level deeper; a null child prints
// as "-".
void dump_node(std::string& out, const Node* n, int indent) {
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    if (!n) {
        out += "-\n";
        return;
    }
    out += n->name();
    std::string d = n->detail();
    if (!d.empty()) {
        out += ' ';
        out += d;
    }
    if (auto* e = dynamic_cast<const Expr*>(n); e && e->type) {
        out += " : " + type_name(e->type);
    }
    out += "  @" + std::to_string(n->pos.line) + ":" + std::to_string(n->pos.col) + "\n";
    for (const Node* k : n->kids()) {
        dump_node(out, k, indent + 1);
    }
}
} // namespace

std::string Engine::dump() const {
    if (!prog_) {
        return "(not compiled)\n";
    }
    std::string out;
    out += "globals: " + std::to_string(prog_->global_count) + "\n";
    for (const FuncInfo& fn : prog_->funcs) {
        out += (fn.sig.result ? "function " : "procedure ") + fn.sig.name + " (frame " +
               std::to_string(fn.frame_size) + " slots)\n";
        dump_node(out, fn.body, 1);
    }
    out += "main\n";
    // Global initialisation is listed before the main body, the order in which run executes them.
    for (const Stmt* s : prog_->global_init_code) {
        dump_node(out, s, 1);
    }
    dump_node(out, prog_->main, 1);
    return out;
}

} // namespace dln::pascal
