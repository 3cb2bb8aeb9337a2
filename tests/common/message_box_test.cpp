/*
 * Tests ShowMessageBox in unattended mode, where DLN_ANSWERS holds a comma list of answers.
 * Answers are taken in order from a position kept for the whole process, and each is logged to
 * stderr as "text -> answer", with CRLF shown as "\n". An answer that is not on the box, or any
 * box after the list runs out, gets the box's default button. Unused answers can be handed to a
 * child through the environment and then count as taken. Without the variable, the registered
 * presenter shows the box under the application title.
 */
#include "common/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dln {
namespace {

class RecordingPresenter : public MessageBoxPresenter {
public:
    // Joins every argument with '|' and always answers idNo, so the test can tell that the result
    // came from the presenter.
    int Show(const std::string& caption, const std::string& text, int kind, int buttons) override {
        shown = caption + "|" + text + "|" + std::to_string(kind) + "|" + std::to_string(buttons);
        return idNo;
    }
    std::string shown;
};

// Each case gets a fresh process-wide answer position by running last in its own list.
TEST(MessageBox, UnattendedAnswersAreTakenInOrderThenDefaults) {
    ::setenv("DLN_ANSWERS", "no,Yes,cancel,bogus", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("Overwrite?\r\nReally?", mbWarning, mbYesNo), idNo);
    // "Yes" is matched regardless of letter case and logged in lower case.
    EXPECT_EQ(ShowMessageBox("Again?", mbWarning, mbYesNo), idYes);
    EXPECT_EQ(ShowMessageBox("Retry?", mbError, mbRetryCancel), idCancel);
    // "bogus" names no button, so the default is used; mbDefButton2 makes No the default of a
    // Yes/No box.
    EXPECT_EQ(ShowMessageBox("Bogus answer", mbError, mbYesNo | mbDefButton2), idNo);
    // The list is used up, so each further box takes its own default: OK here, and Yes, the first
    // button, for Yes/No/Cancel.
    EXPECT_EQ(ShowMessageBox("Used up", mbInformation, mbOK), idOK);
    EXPECT_EQ(ShowMessageBox("Used up too", mbInformation, mbYesNoCancel), idYes);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Overwrite?\\nReally? -> no\nAgain? -> yes\nRetry? -> cancel\n"
              "Bogus answer -> no\nUsed up -> ok\nUsed up too -> yes\n");
    ::unsetenv("DLN_ANSWERS");
}

TEST(MessageBox, AnswerNotOnTheBoxTakesTheDefault) {
    ::setenv("DLN_ANSWERS", "", 1);
    // Even an empty list means unattended mode, so the default is returned. With the variable
    // unset, nullopt tells the caller to show a real box.
    EXPECT_EQ(*TakeUnattendedAnswer("x", {idOK}, idOK), idOK);
    ::unsetenv("DLN_ANSWERS");
    EXPECT_FALSE(TakeUnattendedAnswer("x", {idOK}, idOK).has_value());
}

TEST(MessageBox, UnusedAnswersAreHandedOnAndThenCountAsTaken) {
    ::unsetenv("DLN_ANSWERS");
    EXPECT_FALSE(UnusedUnattendedAnswers().has_value());
    ::setenv("DLN_ANSWERS", "yes,ok,no", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(UnusedUnattendedAnswers(), "yes,ok,no");
    EXPECT_EQ(ShowMessageBox("Place it?", mbInformation, mbYesNo), idYes);
    // One answer was taken, so only the rest of the list is reported as unused.
    EXPECT_EQ(UnusedUnattendedAnswers(), "ok,no");
    MarkUnattendedAnswersTaken();
    EXPECT_EQ(UnusedUnattendedAnswers(), "");
    // After MarkUnattendedAnswersTaken, boxes answer with their defaults, here No by mbDefButton2.
    EXPECT_EQ(ShowMessageBox("After the child", mbInformation, mbYesNo | mbDefButton2), idNo);
    // A new list starts at its first answer.
    ::setenv("DLN_ANSWERS", "cancel", 1);
    EXPECT_EQ(UnusedUnattendedAnswers(), "cancel");
    EXPECT_EQ(ShowMessageBox("New list", mbWarning, mbOKCancel), idCancel);
    ::testing::internal::GetCapturedStderr();
    ::unsetenv("DLN_ANSWERS");
}

TEST(MessageBox, ChildrenStartedWithoutWaitingInheritOnlyTheUnusedAnswers) {
    ::setenv("DLN_ANSWERS", "yes,no,retry", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("First", mbInformation, mbYesNo), idYes);
    // Rewrites this process's DLN_ANSWERS to the unused tail, so a program started next inherits
    // only "no,retry".
    PassOnUnusedAnswers();
    EXPECT_STREQ(std::getenv("DLN_ANSWERS"), "no,retry");
    // What the child inherited counts as taken here.
    EXPECT_EQ(UnusedUnattendedAnswers(), "");
    // This process no longer uses those answers; the Yes/No box falls back to its first button.
    EXPECT_EQ(ShowMessageBox("Second", mbInformation, mbYesNo), idYes);
    ::testing::internal::GetCapturedStderr();
    ::unsetenv("DLN_ANSWERS");
    // With no list set, nothing is passed on and the variable stays unset.
    PassOnUnusedAnswers();
    EXPECT_EQ(std::getenv("DLN_ANSWERS"), nullptr);
}

TEST(MessageBox, PresenterShowsWithTheApplicationTitle) {
    ::unsetenv("DLN_ANSWERS");
    RecordingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    SetApplicationTitle("Installer");
    EXPECT_EQ(ShowMessageBox("Text", mbInformation, mbYesNo), idNo);
    // The presenter gets the title, the text, and the kind and button values as integers, 64 and 4
    // for these two.
    EXPECT_EQ(presenter.shown, "Installer|Text|64|4");
    // Unregisters the local presenter so later tests never call into a destroyed object.
    SetMessageBoxPresenter(nullptr);
}

TEST(MessageBox, ButtonSetsAndDefaults) {
    struct Case {
        int buttons;
        std::vector<int> ids;
        int default_answer;
    } cases[] = {{mbOK, {idOK}, idOK},
                 {mbOKCancel, {idOK, idCancel}, idOK},
                 {mbAbortRetryIgnore, {idAbort, idRetry, idIgnore}, idAbort},
                 {mbYesNoCancel | mbDefButton3, {idYes, idNo, idCancel}, idCancel},
                 {mbYesNo | mbDefButton2, {idYes, idNo}, idNo},
                 {mbRetryCancel, {idRetry, idCancel}, idRetry}};
    for (const Case& c : cases) {
        // ButtonsOf lists the ids in button order. The default is the first button unless
        // mbDefButton2 or mbDefButton3 picks the second or third.
        EXPECT_EQ(ButtonsOf(c.buttons), c.ids) << c.buttons;
        EXPECT_EQ(DefaultAnswer(c.buttons), c.default_answer) << c.buttons;
    }
}

} // namespace
} // namespace dln
