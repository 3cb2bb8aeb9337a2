/*
 * Answers the installer's message boxes and its install confirmation on a terminal.
 * TerminalPresenter prints each box's caption and text, then reads one line per question from its
 * input stream. TerminalInstallView's confirmation first takes an unattended answer if one is
 * given; otherwise it asks through the presenter and shows the mod's details.
 */
#include "try/console_views.h"

#include <istream>
#include <ostream>
#include <string>

namespace dln::console {

int TerminalPresenter::Show(const std::string& caption, const std::string& text, int, int buttons) {
    const std::vector<int> choices = ButtonsOf(buttons);
    const int fallback = DefaultAnswer(buttons);
    out_ << "\n[" << caption << "]\n" << text << "\n";
    // A box with one button has nothing to choose, so any line or the end of input returns that
    // button.
    if (choices.size() == 1) {
        out_ << "(press Enter) " << std::flush;
        std::string line;
        std::getline(in_, line);
        return choices.front();
    }
    for (;;) {
        out_ << "Answer";
        for (std::size_t i = 0; i < choices.size(); ++i) {
            out_ << (i == 0 ? " (" : "/") << AnswerName(choices[i]);
        }
        out_ << ") [" << AnswerName(fallback) << "]: " << std::flush;
        std::string line;
        if (!std::getline(in_, line)) {
            out_ << AnswerName(fallback) << "\n";
            return fallback;
        }
        // Spaces and carriage returns are dropped and ASCII capitals lowered, so " Y\r" becomes
        // "y". A word that matches no button asks the question again.
        std::string word;
        for (char c : line) {
            if (c != ' ' && c != '\r') {
                word += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            }
        }
        if (word.empty()) {
            return fallback;
        }
        // Buttons are tried in order, so when two share a first letter, a single letter picks the
        // earlier one.
        for (int choice : choices) {
            // A whole answer or its first letter.
            if (word == AnswerName(choice) ||
                (word.size() == 1 && AnswerName(choice)[0] == word[0])) {
                return choice;
            }
        }
    }
}

bool TerminalInstallView::Confirm(const installer::AskTexts& texts) {
    if (auto answer =
            TakeUnattendedAnswer(texts.caption + "\n" + texts.question, {idOK, idCancel}, idOK)) {
        return *answer == idOK;
    }
    const std::string text = texts.mod_name + "\n" + texts.version + "\n" + texts.author + "\n" +
                             texts.comments + "\n" + texts.question;
    return presenter_.Show(texts.caption, text, mbQuestion, mbOKCancel) == idOK;
}

} // namespace dln::console
