/*
 * Feeds the lexer characters from a stack of sources. push_main puts the main text at the bottom,
 * and each active include directive pushes the resolved file on top, so peek, advance and pos
 * always work on the innermost open file until pop_finished drops it. Conditional compilation is a
 * stack of Cond records plus the flag active_, which directive updates and the lexer reads through
 * active() to skip inactive text. File names live in the caller's vector, and each Source refers
 * to its name by index there. finish requires every conditional block to be closed.
 */
#include "pascal/preprocessor.h"

#include "pascal/lexer.h"
#include "pascal/types.h"

namespace dln::pascal {

namespace {
// Upper bound on the summed size of the main text and every included text, counted as each is
// pushed; 64u << 20 is 64 MiB.
constexpr std::size_t kMaxTotalText = 64u << 20;

// Strips leading and trailing bytes at or below the space character, which covers blanks, tabs,
// newlines and other control bytes.
std::string trim(std::string s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') {
        --e;
    }
    return s.substr(b, e - b);
}
} // namespace

Preprocessor::Preprocessor(std::vector<std::string>& files, IncludeResolver resolver,
                           const std::vector<std::string>& defines)
    : files_(files), resolver_(std::move(resolver)) {
    // Defines are stored lowercased, and every lookup and change lowercases too, so symbols match
    // regardless of case.
    for (const auto& d : defines) {
        defines_.insert(lower(d));
    }
}

void Preprocessor::push_main(std::string name, std::string text) {
    files_.push_back(std::move(name));
    total_text_ += text.size();
    // The new source's file index is the position of the name just appended to files_.
    stack_.push_back(Source{static_cast<int>(files_.size()) - 1, std::move(text)});
}

char Preprocessor::peek(int ahead) const {
    const Source& s = stack_.back();
    std::size_t i = s.at + static_cast<std::size_t>(ahead);
    // Looking past the end of the innermost source gives '\0'; it never reads into the source
    // beneath it.
    return i < s.text.size() ? s.text[i] : '\0';
}

void Preprocessor::advance() {
    Source& s = stack_.back();
    if (s.at >= s.text.size()) {
        return;
    }
    // Line and column follow the character being stepped over, so a newline starts the next line
    // at column 1.
    if (s.text[s.at] == '\n') {
        ++s.line;
        s.col = 1;
    } else {
        ++s.col;
    }
    ++s.at;
}

SourcePos Preprocessor::pos() const {
    const Source& s = stack_.back();
    return SourcePos{s.file, s.line, s.col};
}

bool Preprocessor::at_source_end() const {
    return stack_.back().at >= stack_.back().text.size();
}

bool Preprocessor::pop_finished() {
    // The bottom entry, the main file, is never popped, so stack_.back() stays valid for peek and
    // pos after the last include ends.
    if (stack_.size() <= 1) {
        return false;
    }
    stack_.pop_back();
    return true;
}

void Preprocessor::finish() {
    if (!conds_.empty()) {
        throw CompileError(conds_.back().pos, "Missing {$ENDIF}");
    }
}

void Preprocessor::finish_after_end() {
    after_end_ = true;
    for (;;) {
        if (at_source_end()) {
            if (pop_finished()) {
                continue;
            }
            break;
        }
        // Skipping line comments and quoted strings keeps a brace or "(*" inside them from being
        // taken as a comment start.
        char c = peek();
        if (c == '/' && peek(1) == '/') {
            while (!at_source_end() && peek() != '\n') {
                advance();
            }
            continue;
        }
        if (c == '\'') {
            advance();
            while (!at_source_end() && peek() != '\'' && peek() != '\n') {
                advance();
            }
            advance();
            continue;
        }
        bool brace = c == '{';
        bool paren = c == '(' && peek(1) == '*';
        if (!brace && !paren) {
            advance();
            continue;
        }
        SourcePos start = pos();
        advance();
        if (paren) {
            advance();
        }
        bool is_directive = peek() == '$';
        std::string body;
        while (!at_source_end()) {
            char d = peek();
            if (brace && d == '}') {
                advance();
                break;
            }
            if (paren && d == '*' && peek(1) == ')') {
                advance();
                advance();
                break;
            }
            // Only directive text is collected, at most 4096 bytes; the rest of an overlong
            // directive is still consumed up to its closer.
            if (is_directive && body.size() < 4096) {
                body += d;
            }
            advance();
        }
        if (is_directive) {
            // substr(1) drops the '$', matching what directive gets from the lexer; includes are
            // ignored here because after_end_ is set.
            directive(body.substr(1), start);
        }
    }
    finish();
}

void Preprocessor::directive(const std::string& raw, SourcePos at) {
    std::string body = trim(raw);
    std::size_t n = 0;
    while (n < body.size() &&
           (std::isalnum(static_cast<unsigned char>(body[n])) || body[n] == '_')) {
        ++n;
    }
    std::string name = lower(body.substr(0, n));
    std::string arg = trim(body.substr(n));
    // A '+' or '-' right after the name, as in {$R-}, marks a switch, which is dropped before any
    // other handling.
    if (n < body.size() && (body[n] == '+' || body[n] == '-')) {
        return; // a compiler switch such as {$I+}
    }
    if (name == "ifdef" || name == "ifndef") {
        if (conds_.size() >= static_cast<std::size_t>(kMaxIfDepth)) {
            throw CompileError(at, "Conditional directives nested too deeply");
        }
        bool cond = defines_.count(lower(arg)) > 0;
        if (name == "ifndef") {
            cond = !cond;
        }
        // Inside an inactive region the IFDEF branch can never be live, whatever the symbol,
        // because both fields start from active_.
        conds_.push_back(Cond{active_, active_ && cond, false, at});
        active_ = active_ && cond;
        return;
    }
    if (name == "else") {
        if (conds_.empty() || conds_.back().in_else) {
            throw CompileError(at, "{$ELSE} without {$IFDEF}");
        }
        Cond& c = conds_.back();
        c.in_else = true;
        // ELSE is live only when the outside is live and no earlier branch was. E.g. with a live
        // outside and an undefined symbol, IFDEF left taken=false and active_=false, so ELSE sets
        // both to true.
        active_ = c.was_active && !c.taken;
        c.taken = c.taken || active_;
        return;
    }
    if (name == "endif") {
        if (conds_.empty()) {
            throw CompileError(at, "{$ENDIF} without {$IFDEF}");
        }
        active_ = conds_.back().was_active;
        conds_.pop_back();
        return;
    }
    // Define, undef and include inside an inactive branch do nothing, while the conditional
    // directives above still run there so nesting stays balanced.
    if (!active_) {
        return;
    }
    if (name == "define") {
        defines_.insert(lower(arg));
    } else if (name == "undef") {
        defines_.erase(lower(arg));
    } else if ((name == "i" || name == "include") && !after_end_) {
        if (arg.size() >= 2 && arg.front() == '\'' && arg.back() == '\'') {
            arg = arg.substr(1, arg.size() - 2);
        }
        if (arg.empty()) {
            throw CompileError(at, "Include directive without a file name");
        }
        // The stack holds the main file plus open includes, so up to kMaxIncludeDepth include
        // files can be nested.
        if (stack_.size() > static_cast<std::size_t>(kMaxIncludeDepth)) {
            throw CompileError(at, "Include files nested too deeply");
        }
        std::optional<IncludeFile> file;
        if (resolver_) {
            try {
                // The resolver gets the requested name and the name of the including file; a
                // refusal becomes a CompileError at the directive.
                file = resolver_(arg, files_[static_cast<std::size_t>(stack_.back().file)]);
            } catch (const IncludeRefused& e) {
                throw CompileError(at, e.what());
            }
        }
        if (!file) {
            throw CompileError(at, "Cannot open include file '" + arg + "'");
        }
        // The text is counted first and pushed only if the running total stays within
        // kMaxTotalText.
        total_text_ += file->text.size();
        if (total_text_ > kMaxTotalText) {
            throw CompileError(at, "Script text too large");
        }
        files_.push_back(file->name);
        stack_.push_back(Source{static_cast<int>(files_.size()) - 1, std::move(file->text)});
    }
    // Other directives ({$MODE}, {$R}, ...) mean nothing to this engine.
}

} // namespace dln::pascal
