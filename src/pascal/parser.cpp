// The parser's own tools: reading tokens, reporting errors, and the scopes
// every name is resolved in (host registrations, script globals, the current
// routine, open `with` statements). The grammar is read in parse_*.cpp; the
// choice of nodes it builds is made in lower.cpp.

#include "pascal/parser.h"
#include "pascal/library.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

// ---- tokens ---------------------------------------------------------------------------

Parser::Depth::Depth(Parser& parser) : p(parser) {
    // depth_ rises before the check, so with kMaxNesting at 200 the 201st open level throws.
    if (++p.depth_ > kMaxNesting) {
        p.fail("Nesting too deep");
    }
}

Parser::Parser(Registry& reg, Program* prog, Preprocessor& pp)
    : reg_(reg), prog_(prog), lex_(pp), nodes_(prog ? &prog->nodes : &host_nodes_) {
    next();
}

void Parser::next() {
    // A token buffered by peek_token is used before the lexer is read again.
    if (has_ahead_) {
        tok_ = std::move(ahead_);
        has_ahead_ = false;
    } else {
        tok_ = lex_.next();
    }
}

const Token& Parser::peek_token() {
    // The lexer is read at most one token ahead; repeated peeks return the same token.
    if (!has_ahead_) {
        ahead_ = lex_.next();
        has_ahead_ = true;
    }
    return ahead_;
}

bool Parser::accept(Tok t) {
    if (tok_.t == t) {
        next();
        return true;
    }
    return false;
}

void Parser::expect(Tok t) {
    if (tok_.t != t) {
        // expected throws, so the token is consumed only when it matches.
        expected(tok_text(t));
    }
    next();
}

std::string Parser::expect_ident() {
    if (tok_.t != Tok::Ident) {
        expected("Identifier");
    }
    std::string s = tok_.text;
    next();
    return s;
}

void Parser::fail(const std::string& msg) const {
    fail_at(tok_.pos, msg);
}

void Parser::fail_at(SourcePos p, const std::string& msg) const {
    // Errors are thrown as CompileError at once; parsing does not recover.
    throw CompileError(p, msg);
}

void Parser::expected(const char* what) const {
    // Identifiers are quoted with their text and other tokens use tok_text, e.g. "';' expected but
    // 'foo' found".
    std::string found = tok_.t == Tok::Ident ? "'" + tok_.text + "'" : tok_text(tok_.t);
    fail(std::string(what) + " expected but " + found + " found");
}

// ---- scopes ---------------------------------------------------------------------------

Symbol* Parser::lookup(const std::string& lname) {
    // Search order: statement names innermost first, then routine locals, then script globals,
    // then the registry, so script names hide host registrations.
    for (auto it = stmt_names_.rbegin(); it != stmt_names_.rend(); ++it) {
        if (it->first == lname) {
            return &it->second;
        }
    }
    if (locals_) {
        auto it = locals_->find(lname);
        if (it != locals_->end()) {
            return &it->second;
        }
    }
    auto it = globals_.find(lname);
    if (it != globals_.end()) {
        return &it->second;
    }
    return reg_.find(lname);
}

Symbol& Parser::declare(const std::string& name, Symbol s, SourcePos p) {
    std::string l = lower(name);
    // In host mode names go into the registry, and its DeclarationError is rethrown as a
    // CompileError at p.
    if (!prog_) {
        try {
            return reg_.add(name, std::move(s));
        } catch (const DeclarationError& e) {
            fail_at(p, e.what());
        }
    }
    // Duplicates are checked only in the current scope, so a local may hide a global.
    Scope& scope = locals_ ? *locals_ : globals_;
    // Script names may hide what the host registered (a variable named Word).
    if (scope.count(l)) {
        fail_at(p, "Duplicate identifier '" + name + "'");
    }
    return scope[l] = std::move(s);
}

Type* Parser::new_type(Kind k, std::string name) {
    if (!prog_) {
        return reg_.new_type(k, std::move(name));
    }
    Type& t = prog_->types.emplace_back();
    t.kind = k;
    t.name = std::move(name);
    return &t;
}

Expr* Parser::var_node(const Symbol& s, SourcePos p) {
    Expr* e;
    if (s.global) {
        e = mk<GlobalVar>(p, s.slot);
    } else if (s.mode == ParamMode::Var || s.mode == ParamMode::Out) {
        e = mk<RefParam>(p, s.slot);
    } else {
        e = mk<LocalVar>(p, s.slot);
    }
    e->type = s.type;
    return e;
}

Expr* Parser::hidden_var(Type* t, SourcePos p) {
    return var_node(new_variable(t, cur_fn_ != nullptr), p);
}

Symbol Parser::new_variable(Type* t, bool in_routine) {
    Symbol s;
    s.kind = Symbol::Var;
    s.type = t;
    if (in_routine) {
        // Takes the next frame index; a type that needs initialising is recorded with its slot in
        // the routine or the program.
        s.slot = cur_fn_->frame_size++;
        if (needs_init(t)) {
            cur_fn_->inits.emplace_back(s.slot, t);
        }
    } else {
        s.global = true;
        s.slot = prog_->global_count++;
        if (needs_init(t)) {
            prog_->global_inits.emplace_back(s.slot, t);
        }
    }
    return s;
}

// The innermost open `with` naming a field (its index) or a member (-1) so
// called; nullptr when none does.
std::pair<Expr*, int> Parser::find_with(const std::string& lname) const {
    // Searches from the innermost with: a record matches a field name case-insensitively and
    // returns its index, and an object matches a method or property and returns -1.
    for (auto it = withs_.rbegin(); it != withs_.rend(); ++it) {
        Expr* base = *it;
        if (base->type->kind == Kind::Record) {
            const auto& fields = base->type->fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (lower(fields[i].name) == lname) {
                    return {base, static_cast<int>(i)};
                }
            }
        } else if (base->type->cls->find_method(lname) || base->type->cls->find_prop(lname)) {
            return {base, -1};
        }
    }
    return {nullptr, -1};
}

Expr* Parser::with_member(SourcePos p) {
    auto [base, field] = find_with(lower(tok_.text));
    if (!base) {
        return nullptr;
    }
    if (field < 0) {
        // A member is parsed from the current token by parse_member, while a field consumes the
        // identifier here.
        return parse_member(base, base->type->cls, p);
    }
    next();
    Expr* e = mk<FieldAccess>(p, base, field);
    e->type = base->type->fields[static_cast<std::size_t>(field)].type;
    return e;
}

} // namespace dln::pascal
