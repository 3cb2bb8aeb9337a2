#pragma once
// The parser and checker: reads tokens, resolves every name against the
// scopes (host registrations, script globals, the current routine), checks
// types, and builds the typed nodes of nodes.h in one pass. Its parts:
//   parser.cpp              tokens, errors, scopes
//   parse_declarations.cpp  program, units, const/type/var, routines, types
//   parse_statements.cpp    statements
//   parse_expressions.cpp   expressions, names, calls, designators
//   parse_intrinsics.cpp    Length, High, Inc, Copy, Format, ...
//   lower.cpp               the node each assignment, operator and conversion becomes

#include "pascal/lexer.h"
#include "pascal/nodes.h"

#include <unordered_map>

namespace dln::pascal {

class Parser {
public:
    static constexpr int kMaxNesting = 200;

    // prog == nullptr: parses host declarations into the registry.
    Parser(Registry& reg, Program* prog, Preprocessor& pp);

    void parse_program();
    Signature parse_host_routine(bool* is_constructor);
    Type* parse_host_type(const std::string& name);
    Property parse_host_property();

private:
    using Scope = std::unordered_map<std::string, Symbol>;

    // tokens
    void next();
    const Token& peek_token();
    bool accept(Tok t);
    void expect(Tok t);
    std::string expect_ident();
    [[noreturn]] void fail(const std::string& msg) const;
    [[noreturn]] void fail_at(SourcePos p, const std::string& msg) const;
    [[noreturn]] void expected(const char* what) const;

    // scopes
    Symbol* lookup(const std::string& lname);
    Symbol& declare(const std::string& name, Symbol s, SourcePos p);
    Type* new_type(Kind k, std::string name = {});
    Type* builtin(Kind k) const { return reg_.builtin(k); } // Integer, string, ...
    template <class N, class... A> N* mk(SourcePos p, A&&... a) {
        auto owned = std::make_unique<N>(std::forward<A>(a)...);
        N* n = owned.get();
        n->pos = p;
        nodes_->push_back(std::move(owned));
        return n;
    }

    template <class N> N* adopt(SourcePos p, std::unique_ptr<N> owned) {
        N* n = owned.get();
        n->pos = p;
        nodes_->push_back(std::move(owned));
        return n;
    }

    // declarations
    void parse_declarations(bool in_routine);
    void parse_const_section();
    void parse_type_section();
    void parse_var_section(bool in_routine);
    void parse_routine(bool is_function);
    bool parse_external(const Signature& sig, SourcePos p);
    std::vector<Param> parse_params();
    Type* parse_type(std::pair<std::int64_t, std::int64_t>* bounds = nullptr);
    Type* parse_subrange(SourcePos p, std::pair<std::int64_t, std::int64_t>* bounds);
    Type* parse_type_ref(); // a parameter's or result's type
    Expr* var_node(const Symbol& s, SourcePos p);

    // statements
    Stmt* parse_statement();
    Block* parse_block(); // begin..end
    Block* parse_stmt_list(std::initializer_list<Tok> enders, SourcePos p);
    Stmt* parse_if();
    Stmt* parse_while();
    Stmt* parse_repeat();
    Stmt* parse_for();
    Stmt* parse_case();
    Stmt* parse_try();
    Stmt* parse_on_handlers(SourcePos p, Block* body);
    Stmt* parse_raise();
    Stmt* parse_with();
    Expr* hidden_var(Type* t, SourcePos p); // a slot of the current routine or program
    Symbol new_variable(Type* t, bool in_routine);
    Expr* with_member(SourcePos p); // a field or member named by tok_, or nullptr
    Stmt* parse_simple();
    Stmt* make_assign(Expr* target, Expr* value, SourcePos p);
    bool starts_statement(Tok t) const;

    // expressions
    Expr* parse_expr();
    Expr* parse_simple_expr();
    Expr* apply_sign(bool negative, Expr* e, SourcePos p, const char* error);
    Expr* parse_term();
    Expr* class_test(Expr* obj, SourcePos p, bool cast);
    Expr* parse_factor();
    Expr* parse_designator(Expr* base);
    Expr* parse_ident_factor();
    Expr* parse_set_literal();
    Expr* routine_address(SourcePos p);
    Expr* proc_call(Expr* target, SourcePos p);
    bool same_signature(const Signature& a, const Signature& b) const;
    std::pair<Expr*, int> find_with(const std::string& lname) const;
    Expr* parse_intrinsic(Intrinsic what, SourcePos p, const std::string& name);
    Expr* parse_call_args_script(FuncInfo* fn, SourcePos p);
    std::vector<Expr*> parse_args(const std::vector<Param>& params, const std::string& name,
                                  SourcePos p, Tok open, Tok close, bool parens_optional);
    Expr* parse_member(Expr* obj, ClassInfo* cls, SourcePos p);
    Expr* binary(Tok op, Expr* l, Expr* r, SourcePos p);
    Expr* coerce(Expr* e, Type* target, SourcePos p);
    bool assignable(Type* from, Type* to) const;
    Expr* fold(Expr* e);
    Expr* const_int(std::int64_t v, Type* t, SourcePos p);
    Expr* const_value(Value v, Type* t, SourcePos p);
    std::int64_t const_ordinal(Expr* e, SourcePos p);
    Expr* to_real(Expr* e, SourcePos p);
    Expr* to_string(Expr* e, SourcePos p);
    Expr* to_variant(Expr* e, SourcePos p);
    Expr* variant_binary(Tok op, Expr* l, Expr* r, SourcePos p);
    Expr* require_lvalue(Expr* e, SourcePos p);

    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser);
        ~Depth() { --p.depth_; }
    };

    Registry& reg_;
    Program* prog_;
    Lexer lex_;
    Token tok_;
    Token ahead_;
    bool has_ahead_ = false;
    std::vector<std::unique_ptr<Node>> host_nodes_; // constants folded for host declarations
    std::vector<std::unique_ptr<Node>>* nodes_;
    Scope globals_;
    Scope* locals_ = nullptr;
    FuncInfo* cur_fn_ = nullptr;
    bool interface_part_ = false; // routine headings declare only
    int loop_depth_ = 0;
    int depth_ = 0;
    int except_depth_ = 0;
    // Open `with` statements, innermost last: each names a record or an object
    // whose fields and members are found before any other name.
    std::vector<Expr*> withs_;
    // Names that live for one statement (the E of `on E: Exception do`),
    // innermost last; found before any other name.
    std::vector<std::pair<std::string, Symbol>> stmt_names_;
};

} // namespace dln::pascal
