#pragma once
// The preprocessor: a stack of sources (the main file, then include files as
// directives open them) and the state of conditional compilation. The lexer
// reads characters through it and hands it every {$...} directive.

#include "pascal/engine.h"

#include <set>
#include <string>
#include <vector>

namespace dln::pascal {

class Preprocessor {
public:
    static constexpr int kMaxIncludeDepth = 16;
    static constexpr int kMaxIfDepth = 64;

    Preprocessor(std::vector<std::string>& files, IncludeResolver resolver,
                 const std::vector<std::string>& defines);
    void push_main(std::string name, std::string text);

    // Characters of the current source; '\0' at the end of all sources.
    char peek(int ahead = 0) const;
    void advance();
    SourcePos pos() const;
    // Leaves a finished include file; false when the main file is done.
    bool pop_finished();
    bool at_source_end() const;

    // A directive's text between "{$" and "}" found at pos.
    void directive(const std::string& body, SourcePos pos);
    bool active() const { return active_; }
    void finish(); // at the end of the main file
    // After the final "end.": the rest of the text is not compiled, but its
    // conditional directives still close the blocks opened before; then finish().
    void finish_after_end();

private:
    struct Source {
        int file;
        std::string text;
        std::size_t at = 0;
        int line = 1, col = 1;
    };
    struct Cond {
        bool was_active; // state outside this block
        bool taken;      // a branch of this block was active
        bool in_else;
        SourcePos pos;
    };
    std::vector<std::string>& files_;
    IncludeResolver resolver_;
    std::set<std::string> defines_;
    std::vector<Source> stack_;
    std::vector<Cond> conds_;
    bool active_ = true;
    bool after_end_ = false; // include directives are ignored after "end."
    std::size_t total_text_ = 0;
};

} // namespace dln::pascal
