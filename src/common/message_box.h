#pragma once
// Message boxes with the Windows button sets and answers. A program's window
// layer installs a presenter (the Qt box); unattended mode (DLN_ANSWERS)
// answers every box without showing anything.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dln {

// Icon kinds and button sets as the Windows message box knows them.
enum MessageKind {
    mbInformation = 64,
    mbWarning = 48,
    mbError = 16,
    mbQuestion = 32,
    mbNoIcon = 0
};
enum MessageButtons {
    mbOK = 0,
    mbOKCancel = 1,
    mbAbortRetryIgnore = 2,
    mbYesNoCancel = 3,
    mbYesNo = 4,
    mbRetryCancel = 5,
    mbDefButton2 = 0x100,
    mbDefButton3 = 0x200,
};
enum MessageAnswer {
    idOK = 1,
    idCancel = 2,
    idAbort = 3,
    idRetry = 4,
    idIgnore = 5,
    idYes = 6,
    idNo = 7
};

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // Beeps, shows the box modally and returns the answer.
    virtual int Show(const std::string& caption, const std::string& text, int kind,
                     int buttons) = 0;
};

// The presenter stays owned by the caller; nullptr removes it.
void SetMessageBoxPresenter(MessageBoxPresenter* presenter);
void SetApplicationTitle(std::string title);
const std::string& ApplicationTitle();

// The button ids of a button set, and its default answer.
std::vector<int> ButtonsOf(int buttons);
int DefaultAnswer(int buttons);
std::string_view AnswerName(int answer);

// Unattended mode: when DLN_ANSWERS is set, takes the next answer (or the
// default when the list is used up or the answer is not one of `choices`),
// writes "text -> answer" to standard error and returns it; nullopt when
// DLN_ANSWERS is not set. Any dialog of the system that asks uses this.
std::optional<int> TakeUnattendedAnswer(std::string_view text, const std::vector<int>& choices,
                                        int default_answer);

// The answers of DLN_ANSWERS not taken yet, as a list in the same form;
// nullopt when DLN_ANSWERS is not set. A program that starts another and waits
// for it hands these on (RunAndWait) and counts them as taken: every answer is
// used once in the whole run, by whichever program asks first.
std::optional<std::string> UnusedUnattendedAnswers();
void MarkUnattendedAnswersTaken();
// For a child started without waiting: this process's DLN_ANSWERS becomes the
// unused rest, which the child inherits, and this process counts it as taken.
void PassOnUnusedAnswers();

// Returns the answer; without a presenter (console) the box is written to
// standard error and takes its default answer.
int ShowMessageBox(const std::string& text, int kind, int buttons);
// The same box with a caption of its own instead of the application title
// (scripts name theirs).
int ShowMessageBoxWithCaption(const std::string& text, const std::string& caption, int kind,
                              int buttons);

} // namespace dln
