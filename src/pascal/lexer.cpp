/*
 * Turns the characters the preprocessor delivers into tokens, one per call of next(). next() first
 * calls skip_blanks_and_comments, which eats blanks, comments and every character of switched-off
 * text, and hands each `{$...}` or `(*$...*)` body to the preprocessor. It then dispatches on the
 * first remaining character: identifiers and keywords, lex_number, lex_string, or one- and
 * two-character symbols. Keyword lookup and the keyword names in tok_text both come from the one
 * static table. Every error is a CompileError at the start of the token or comment being read.
 */
#include "pascal/lexer.h"

#include "pascal/types.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace dln::pascal {

namespace {
// Upper bound on the decoded text of one string constant; lex_string checks it after each
// character taken from a quoted part.
constexpr std::size_t kMaxLiteral = 1u << 20;

// Built once, on first use. The keys are lower case, and next() looks up the lower-cased
// identifier, so `BEGIN`, `Begin` and `begin` are all Tok::Begin.
const std::unordered_map<std::string, Tok>& keywords() {
    static const std::unordered_map<std::string, Tok> k = {
        {"and", Tok::And},
        {"array", Tok::Array},
        {"as", Tok::As},
        {"begin", Tok::Begin},
        {"case", Tok::Case},
        {"const", Tok::Const},
        {"div", Tok::Div},
        {"do", Tok::Do},
        {"downto", Tok::Downto},
        {"else", Tok::Else},
        {"end", Tok::EndKw},
        {"except", Tok::Except},
        {"finally", Tok::Finally},
        {"for", Tok::For},
        {"function", Tok::Function},
        {"goto", Tok::Goto},
        {"if", Tok::If},
        {"implementation", Tok::Implementation},
        {"in", Tok::In},
        {"initialization", Tok::Initialization},
        {"finalization", Tok::Finalization},
        {"interface", Tok::Interface},
        {"is", Tok::Is},
        {"label", Tok::Label},
        {"mod", Tok::Mod},
        {"nil", Tok::Nil},
        {"not", Tok::Not},
        {"of", Tok::Of},
        {"or", Tok::Or},
        {"procedure", Tok::Procedure},
        {"program", Tok::Program},
        {"raise", Tok::Raise},
        {"record", Tok::Record},
        {"repeat", Tok::Repeat},
        {"set", Tok::Set},
        {"shl", Tok::Shl},
        {"shr", Tok::Shr},
        {"then", Tok::Then},
        {"to", Tok::To},
        {"try", Tok::Try},
        {"type", Tok::Type},
        {"unit", Tok::Unit},
        {"until", Tok::Until},
        {"uses", Tok::Uses},
        {"var", Tok::Var},
        {"while", Tok::While},
        {"with", Tok::With},
        {"xor", Tok::Xor},
        {"constructor", Tok::Constructor},
        {"class", Tok::Class},
        {"property", Tok::Property},
    };
    return k;
}

// The casts to unsigned char keep the <cctype> calls defined for bytes whose char value is
// negative.
bool ident_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
} // namespace

// Symbols and literal kinds have fixed texts here; keywords fall to the table built below, and a
// Tok found in neither gives "token".
const char* tok_text(Tok t) {
    switch (t) {
    case Tok::Eof:
        return "end of file";
    case Tok::Ident:
        return "identifier";
    case Tok::IntLit:
        return "integer constant";
    case Tok::RealLit:
        return "real constant";
    case Tok::StrLit:
        return "string constant";
    case Tok::Plus:
        return "'+'";
    case Tok::Minus:
        return "'-'";
    case Tok::Star:
        return "'*'";
    case Tok::Slash:
        return "'/'";
    case Tok::Eq:
        return "'='";
    case Tok::Ne:
        return "'<>'";
    case Tok::Lt:
        return "'<'";
    case Tok::Le:
        return "'<='";
    case Tok::Gt:
        return "'>'";
    case Tok::Ge:
        return "'>='";
    case Tok::LParen:
        return "'('";
    case Tok::RParen:
        return "')'";
    case Tok::LBracket:
        return "'['";
    case Tok::RBracket:
        return "']'";
    case Tok::Comma:
        return "','";
    case Tok::Semi:
        return "';'";
    case Tok::Colon:
        return "':'";
    case Tok::Dot:
        return "'.'";
    case Tok::DotDot:
        return "'..'";
    case Tok::Assign:
        return "':='";
    case Tok::Caret:
        return "'^'";
    case Tok::At:
        return "'@'";
    default:
        break;
    }
    // Quoted once and kept: a message may name two keywords ("'end' expected
    // but 'else' found").
    static const std::unordered_map<Tok, std::string> quoted = [] {
        std::unordered_map<Tok, std::string> q;
        for (const auto& [word, tok] : keywords()) {
            q[tok] = "'" + word + "'";
        }
        return q;
    }();
    auto it = quoted.find(t);
    // The pointer refers into a static map that is never changed after it is built, so it stays
    // valid after the return.
    return it != quoted.end() ? it->second.c_str() : "token";
}

// Returns with peek() at the first character of a token, or at '\0' once all input is used up.
// Comment and directive bodies are read before the active() check, so the preprocessor sees
// directives even inside switched-off text.
void Lexer::skip_blanks_and_comments() {
    for (;;) {
        char c = pp_.peek();
        if (c == '\0') {
            // '\0' counts as the end only where the source really ends; when pop_finished()
            // reports true the loop goes on from wherever the preprocessor now reads. A NUL byte
            // inside the text is an error.
            if (pp_.at_source_end()) {
                if (pp_.pop_finished()) {
                    continue;
                }
                return;
            }
            throw CompileError(pp_.pos(), "Invalid character #0");
        }
        // Every byte up to and including the space, so tabs, line breaks and other control bytes,
        // is blank.
        if (static_cast<unsigned char>(c) <= ' ') {
            pp_.advance();
            continue;
        }
        // Stops before the newline, which the next pass then takes as a blank.
        if (c == '/' && pp_.peek(1) == '/') {
            while (pp_.peek() != '\n' && !pp_.at_source_end()) {
                pp_.advance();
            }
            continue;
        }
        bool brace = c == '{';
        bool paren = c == '(' && pp_.peek(1) == '*';
        if (!brace && !paren) {
            if (!pp_.active()) {
                // Switched-off text is lexed and thrown away.
                if (ident_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
                    // A word, number or `$` run in switched-off text is taken whole.
                    while (ident_char(pp_.peek()) || pp_.peek() == '$') {
                        pp_.advance();
                    }
                } else if (c == '\'') {
                    // a quote in switched-off text runs to its partner or the line's end
                    pp_.advance();
                    while (!pp_.at_source_end() && pp_.peek() != '\'' && pp_.peek() != '\n') {
                        pp_.advance();
                    }
                    // Steps over the closing quote, or over the newline that ended the run.
                    pp_.advance();
                } else {
                    pp_.advance();
                }
                continue;
            }
            return;
        }
        SourcePos start = pp_.pos();
        pp_.advance();
        if (paren) {
            pp_.advance();
        }
        // Comments do not nest, and each kind ends only at its own closer: `{ (* }` ends at the
        // brace. `{$IFDEF X}` gives body "$IFDEF X", and substr(1) passes "IFDEF X".
        bool is_directive = pp_.peek() == '$';
        std::string body;
        for (;;) {
            if (pp_.at_source_end()) {
                throw CompileError(start, "Unterminated comment");
            }
            char d = pp_.peek();
            if (brace && d == '}') {
                pp_.advance();
                break;
            }
            if (paren && d == '*' && pp_.peek(1) == ')') {
                pp_.advance();
                pp_.advance();
                break;
            }
            // Directive text past 4096 characters is dropped, though the comment is still read to
            // its closer.
            if (is_directive && body.size() < 4096) {
                body += d;
            }
            pp_.advance();
        }
        if (is_directive) {
            pp_.directive(body.substr(1), start);
        }
    }
}

// A string constant is a run of quoted parts and #codes with nothing between them: 'a'#13#10'b'
// gives a, CR, LF, b, and 'it''s' gives it's. A blank between parts ends the constant, and a line
// break inside quotes is an error.
Token Lexer::lex_string(SourcePos pos) {
    Token t;
    t.t = Tok::StrLit;
    t.pos = pos;
    for (;;) {
        char c = pp_.peek();
        if (c == '\'') {
            pp_.advance();
            for (;;) {
                if (pp_.at_source_end() || pp_.peek() == '\n' || pp_.peek() == '\r') {
                    throw CompileError(pos, "Unterminated string");
                }
                char d = pp_.peek();
                pp_.advance();
                if (d == '\'') {
                    if (pp_.peek() == '\'') {
                        pp_.advance();
                        t.text += '\'';
                        continue;
                    }
                    break;
                }
                t.text += d;
                if (t.text.size() > kMaxLiteral) {
                    throw CompileError(pos, "String constant too long");
                }
            }
        } else if (c == '#') {
            pp_.advance();
            std::int64_t v = 0;
            bool any = false;
            // `#$41` reads hex and `#65` decimal; both give 65. Reading stops as soon as the value
            // passes 255, so it cannot grow without bound: #256 stops at 256 and is rejected. A
            // `#` with no digit after it is rejected too.
            if (pp_.peek() == '$') {
                pp_.advance();
                while (std::isxdigit(static_cast<unsigned char>(pp_.peek()))) {
                    char d = pp_.peek();
                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(d))
                                      ? d - '0'
                                      : std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
                    any = true;
                    pp_.advance();
                    if (v > 255) {
                        break;
                    }
                }
            } else {
                while (std::isdigit(static_cast<unsigned char>(pp_.peek()))) {
                    v = v * 10 + (pp_.peek() - '0');
                    any = true;
                    pp_.advance();
                    if (v > 255) {
                        break;
                    }
                }
            }
            if (!any || v > 255) {
                throw CompileError(pos, "Invalid character code");
            }
            t.text += static_cast<char>(v);
        } else {
            break;
        }
    }
    return t;
}

Token Lexer::lex_number(SourcePos pos) {
    Token t;
    t.pos = pos;
    std::string digits;
    // Hex: `$FF` gives 255. Before each digit, a value above 2^60-1 would lose bits when shifted,
    // so up to 16 hex digits fit.
    if (pp_.peek() == '$') {
        pp_.advance();
        std::uint64_t v = 0;
        bool any = false;
        while (std::isxdigit(static_cast<unsigned char>(pp_.peek()))) {
            char d = pp_.peek();
            unsigned dv =
                std::isdigit(static_cast<unsigned char>(d))
                    ? static_cast<unsigned>(d - '0')
                    : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
            if (v > (~std::uint64_t{0} >> 4)) {
                throw CompileError(pos, "Integer constant too large");
            }
            v = v * 16 + dv;
            any = true;
            pp_.advance();
        }
        if (!any) {
            throw CompileError(pos, "Invalid hexadecimal constant");
        }
        t.t = Tok::IntLit;
        // Values of $8000000000000000 and above turn negative through this cast.
        t.ival = static_cast<std::int64_t>(v);
        return t;
    }
    while (std::isdigit(static_cast<unsigned char>(pp_.peek()))) {
        digits += pp_.peek();
        pp_.advance();
    }
    bool real = false;
    // The point belongs to the number only when a digit follows, so `1..5` lexes as 1, '..', 5 and
    // `1.` as 1 then '.'.
    if (pp_.peek() == '.' && std::isdigit(static_cast<unsigned char>(pp_.peek(1)))) {
        real = true;
        digits += '.';
        pp_.advance();
        while (std::isdigit(static_cast<unsigned char>(pp_.peek()))) {
            digits += pp_.peek();
            pp_.advance();
        }
    }
    // An `e` starts an exponent only before a digit, or before a sign and a digit; in `3e` the 3
    // ends the number and `e` is left for the next token.
    if (pp_.peek() == 'e' || pp_.peek() == 'E') {
        char n1 = pp_.peek(1);
        if (std::isdigit(static_cast<unsigned char>(n1)) ||
            ((n1 == '+' || n1 == '-') && std::isdigit(static_cast<unsigned char>(pp_.peek(2))))) {
            real = true;
            digits += 'e';
            pp_.advance();
            if (n1 == '+' || n1 == '-') {
                digits += n1;
                pp_.advance();
            }
            while (std::isdigit(static_cast<unsigned char>(pp_.peek()))) {
                digits += pp_.peek();
                pp_.advance();
            }
        }
    }
    if (digits.size() > 400) {
        throw CompileError(pos, "Numeric constant too long");
    }
    if (real) {
        t.t = Tok::RealLit;
        // 1e400 overflows to infinity and is rejected; a value too small to represent comes out
        // finite and is accepted.
        t.rval = std::strtod(digits.c_str(), nullptr);
        if (!std::isfinite(t.rval)) {
            throw CompileError(pos, "Real constant out of range");
        }
        return t;
    }
    std::uint64_t v = 0;
    for (char d : digits) {
        std::uint64_t next = v * 10 + static_cast<unsigned>(d - '0');
        // The first test catches v*10 wrapping past 64 bits; the second caps the value at Int64's
        // maximum. 9223372036854775807 is accepted and 9223372036854775808 is not. The minus sign
        // is a separate token, so the most negative Int64 cannot be written as a decimal constant.
        if (v > 922337203685477580ull || next > 9223372036854775807ull) {
            throw CompileError(pos, "Integer constant too large");
        }
        v = next;
    }
    t.t = Tok::IntLit;
    t.ival = static_cast<std::int64_t>(v);
    return t;
}

Token Lexer::next() {
    skip_blanks_and_comments();
    SourcePos pos = pp_.pos();
    Token t;
    t.pos = pos;
    char c = pp_.peek();
    // skip_blanks_and_comments returns at '\0' only at the true end, so this is the single place
    // Eof is made, after finish() is called.
    if (c == '\0') {
        pp_.finish();
        t.t = Tok::Eof;
        return t;
    }
    if (ident_start(c)) {
        while (ident_char(pp_.peek())) {
            t.text += pp_.peek();
            pp_.advance();
            if (t.text.size() > 1024) {
                throw CompileError(pos, "Identifier too long");
            }
        }
        // The token keeps the identifier as written; only the lookup key is lower case.
        auto it = keywords().find(lower(t.text));
        t.t = it == keywords().end() ? Tok::Ident : it->second;
        return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
        return lex_number(pos);
    }
    if (c == '\'' || c == '#') {
        return lex_string(pos);
    }
    // The first character is consumed here, so two() and the '<' case test the character after it.
    pp_.advance();
    auto two = [&](char next, Tok yes, Tok no) {
        if (pp_.peek() == next) {
            pp_.advance();
            return yes;
        }
        return no;
    };
    switch (c) {
    case '+':
        t.t = Tok::Plus;
        break;
    case '-':
        t.t = Tok::Minus;
        break;
    case '*':
        t.t = Tok::Star;
        break;
    case '/':
        t.t = Tok::Slash;
        break;
    case '=':
        t.t = Tok::Eq;
        break;
    case '<':
        // `<>` is tested before `<=`, and anything else after '<' leaves a plain Lt.
        if (pp_.peek() == '>') {
            pp_.advance();
            t.t = Tok::Ne;
        } else {
            t.t = two('=', Tok::Le, Tok::Lt);
        }
        break;
    case '>':
        t.t = two('=', Tok::Ge, Tok::Gt);
        break;
    case '(':
        t.t = Tok::LParen;
        break;
    case ')':
        t.t = Tok::RParen;
        break;
    case '[':
        t.t = Tok::LBracket;
        break;
    case ']':
        t.t = Tok::RBracket;
        break;
    case ',':
        t.t = Tok::Comma;
        break;
    case ';':
        t.t = Tok::Semi;
        break;
    case ':':
        t.t = two('=', Tok::Assign, Tok::Colon);
        break;
    case '.':
        t.t = two('.', Tok::DotDot, Tok::Dot);
        break;
    case '^':
        t.t = Tok::Caret;
        break;
    case '@':
        t.t = Tok::At;
        break;
    default: {
        // "#" and up to three digits plus the terminator fit in eight bytes.
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%d", static_cast<unsigned char>(c));
        throw CompileError(pos, std::string("Invalid character ") + buf);
    }
    }
    return t;
}

} // namespace dln::pascal
