/*
 * Decides the answer of each message box: unattended answers from the DLN_ANSWERS environment list
 * come first, then an installed presenter, then a console fallback that prints the text and takes
 * the box's default. The list is consumed through a position kept in file-scope state together
 * with the list it belongs to, so a list that changes between questions restarts at its first
 * entry. Handing answers to child processes works by reading or rewriting the unused rest and
 * moving the position past it.
 */
#include "common/message_box.h"

#include <cstdlib>
#include <iostream>

namespace dln {

namespace {

MessageBoxPresenter* g_presenter = nullptr;
std::string g_title;
// Counts entries consumed, not bytes.
std::size_t g_next_answer = 0; // position in DLN_ANSWERS
std::string g_answers_seen;    // the list the position belongs to

// CR, LF and CRLF each become the two characters backslash and n, so a box prints as one log line;
// "a\r\nb" becomes a\nb.
std::string OneLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (text[i] == '\n') {
            out += "\\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Matches exactly; the caller lowercases and strips blanks first.
std::optional<int> AnswerByName(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"ok", idOK},         {"cancel", idCancel}, {"abort", idAbort}, {"retry", idRetry},
        {"ignore", idIgnore}, {"yes", idYes},       {"no", idNo}};
    for (auto [n, id] : kNames) {
        if (n == name) {
            return id;
        }
    }
    return std::nullopt;
}

// Where the first unused entry of the comma-separated list starts (past its
// end when none is left). A new list, set by a test or a script between two
// questions, starts again at its first answer.
std::size_t UnusedStart(std::string_view answers) {
    if (answers != g_answers_seen) {
        g_answers_seen = std::string(answers);
        g_next_answer = 0;
    }
    std::size_t pos = 0;
    // Skips g_next_answer entries; when the list runs out, pos becomes size+1, which callers read
    // as used up. With "yes,no" and position 1, the first comma is at 2, so pos is 3, the start of
    // "no".
    for (std::size_t skipped = 0; skipped < g_next_answer && pos <= answers.size(); ++skipped) {
        std::size_t comma = answers.find(',', pos);
        pos = comma == std::string_view::npos ? answers.size() + 1 : comma + 1;
    }
    return pos;
}

std::size_t CountAnswers(std::string_view answers) {
    // An empty list has no entries; otherwise commas plus one, so "yes,,no" counts three, the
    // empty middle one included.
    if (answers.empty()) {
        return 0;
    }
    std::size_t n = 1;
    for (char c : answers) {
        n += c == ',' ? 1 : 0;
    }
    return n;
}

} // namespace

std::optional<std::string> UnusedUnattendedAnswers() {
    const char* list = std::getenv("DLN_ANSWERS");
    if (list == nullptr) {
        return std::nullopt;
    }
    std::string_view answers(list);
    std::size_t pos = UnusedStart(answers);
    // Used up gives an empty string rather than nullopt, so a list passed on stays set and empty.
    return pos <= answers.size() ? std::string(answers.substr(pos)) : std::string();
}

void MarkUnattendedAnswersTaken() {
    if (const char* list = std::getenv("DLN_ANSWERS")) {
        // Called first so a changed list resets the position before it is set to the entry count,
        // which puts every entry behind the position.
        UnusedStart(list);
        g_next_answer = CountAnswers(list);
    }
}

void PassOnUnusedAnswers() {
    if (std::optional<std::string> rest = UnusedUnattendedAnswers()) {
        ::setenv("DLN_ANSWERS", rest->c_str(), 1);
        // The environment now holds only the rest, so UnusedStart sees a new list and the marking
        // moves the position past all of it; this process's later boxes take their defaults.
        MarkUnattendedAnswersTaken();
    }
}

void SetMessageBoxPresenter(MessageBoxPresenter* presenter) {
    g_presenter = presenter;
}

void SetApplicationTitle(std::string title) {
    g_title = std::move(title);
}

const std::string& ApplicationTitle() {
    return g_title;
}

std::vector<int> ButtonsOf(int buttons) {
    // Only the low four bits pick the set, so default-button flags do not change it; an unknown
    // set means OK alone.
    switch (buttons & 0xF) {
    case mbOKCancel:
        return {idOK, idCancel};
    case mbAbortRetryIgnore:
        return {idAbort, idRetry, idIgnore};
    case mbYesNoCancel:
        return {idYes, idNo, idCancel};
    case mbYesNo:
        return {idYes, idNo};
    case mbRetryCancel:
        return {idRetry, idCancel};
    default:
        return {idOK};
    }
}

int DefaultAnswer(int buttons) {
    std::vector<int> ids = ButtonsOf(buttons);
    // mbDefButton3 wins over mbDefButton2; an index beyond the set falls back to the first button,
    // so mbYesNo | mbDefButton3 answers idYes.
    std::size_t index = (buttons & mbDefButton3) ? 2 : (buttons & mbDefButton2) ? 1 : 0;
    return ids[index < ids.size() ? index : 0];
}

std::string_view AnswerName(int answer) {
    switch (answer) {
    case idOK:
        return "ok";
    case idCancel:
        return "cancel";
    case idAbort:
        return "abort";
    case idRetry:
        return "retry";
    case idIgnore:
        return "ignore";
    case idYes:
        return "yes";
    case idNo:
        return "no";
    default:
        return "none";
    }
}

std::optional<int> TakeUnattendedAnswer(std::string_view text, const std::vector<int>& choices,
                                        int default_answer) {
    const char* list = std::getenv("DLN_ANSWERS");
    if (list == nullptr) {
        return std::nullopt;
    }
    std::string_view answers(list);
    int answer = default_answer;
    std::size_t pos = UnusedStart(answers);
    // An empty or used-up list gives the default without moving the position.
    if (pos <= answers.size() && !answers.empty()) {
        std::size_t comma = answers.find(',', pos);
        std::string_view word = answers.substr(
            pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // The entry counts as used even when it names no answer or one the box does not offer.
        ++g_next_answer;
        std::string lower;
        for (char c : word) {
            if (c != ' ') {
                // Blanks are dropped and ASCII letters lowercased, so " Yes " matches yes.
                lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            }
        }
        if (auto id = AnswerByName(lower)) {
            for (int choice : choices) {
                if (choice == *id) {
                    answer = *id;
                }
            }
        }
    }
    std::cerr << OneLine(text) << " -> " << AnswerName(answer) << std::endl;
    return answer;
}

int ShowMessageBox(const std::string& text, int kind, int buttons) {
    // Unattended answers take precedence even over an installed presenter.
    if (auto answer = TakeUnattendedAnswer(text, ButtonsOf(buttons), DefaultAnswer(buttons))) {
        return *answer;
    }
    if (g_presenter != nullptr) {
        return g_presenter->Show(g_title, text, kind, buttons);
    }
    std::cerr << OneLine(text) << std::endl;
    return DefaultAnswer(buttons);
}

int ShowMessageBoxWithCaption(const std::string& text, const std::string& caption, int kind,
                              int buttons) {
    // The title is global state that ShowMessageBox passes to the presenter, so the caption is
    // swapped in and the previous title put back afterwards.
    const std::string saved = ApplicationTitle();
    SetApplicationTitle(caption);
    int answer = ShowMessageBox(text, kind, buttons);
    SetApplicationTitle(saved);
    return answer;
}

} // namespace dln
