#pragma once
// Tokens of the dialect. The lexer reads through the preprocessor, which feeds
// it characters from the main file and its include files and drops the parts
// that conditional directives switch off.

#include "pascal/engine.h"
#include "pascal/preprocessor.h"

#include <cstdint>
#include <string>

namespace dln::pascal {

enum class Tok : std::uint8_t {
    Eof, // the end of the input
    Ident,
    IntLit,
    RealLit,
    StrLit,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semi,
    Colon,
    Dot,
    DotDot,
    Assign,
    Caret,
    At,
    // keywords
    And,
    Array,
    As,
    Begin,
    Case,
    Const,
    Div,
    Do,
    Downto,
    Else,
    EndKw,
    Except,
    Finally,
    For,
    Function,
    Goto,
    If,
    Implementation,
    In,
    Initialization,
    Finalization,
    Interface,
    Is,
    Label,
    Mod,
    Nil,
    Not,
    Of,
    Or,
    Procedure,
    Program,
    Raise,
    Record,
    Repeat,
    Set,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Type,
    Unit,
    Until,
    Uses,
    Var,
    While,
    With,
    Xor,
    Constructor,
    Class,
    Property,
};

const char* tok_text(Tok t);

struct Token {
    Tok t = Tok::Eof;
    std::string text; // identifiers as written; string literals decoded
    std::int64_t ival = 0;
    double rval = 0;
    SourcePos pos;
};

class CompileError : public std::exception {
public:
    CompileError(SourcePos p, std::string m) : pos(p), msg(std::move(m)) {}
    const char* what() const noexcept override { return msg.c_str(); }
    SourcePos pos;
    std::string msg;
};

class Lexer {
public:
    explicit Lexer(Preprocessor& pp) : pp_(pp) {}
    Token next();

private:
    Token lex_number(SourcePos pos);
    Token lex_string(SourcePos pos);
    void skip_blanks_and_comments();
    Preprocessor& pp_;
};

} // namespace dln::pascal
