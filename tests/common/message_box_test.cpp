#include "common/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dln {
namespace {

class RecordingPresenter : public MessageBoxPresenter {
public:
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
    EXPECT_EQ(ShowMessageBox("Again?", mbWarning, mbYesNo), idYes);
    EXPECT_EQ(ShowMessageBox("Retry?", mbError, mbRetryCancel), idCancel);
    EXPECT_EQ(ShowMessageBox("Bogus answer", mbError, mbYesNo | mbDefButton2), idNo);
    EXPECT_EQ(ShowMessageBox("Used up", mbInformation, mbOK), idOK);
    EXPECT_EQ(ShowMessageBox("Used up too", mbInformation, mbYesNoCancel), idYes);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Overwrite?\\nReally? -> no\nAgain? -> yes\nRetry? -> cancel\n"
              "Bogus answer -> no\nUsed up -> ok\nUsed up too -> yes\n");
    ::unsetenv("DLN_ANSWERS");
}

TEST(MessageBox, AnswerNotOnTheBoxTakesTheDefault) {
    ::setenv("DLN_ANSWERS", "", 1);
    EXPECT_EQ(*TakeUnattendedAnswer("x", {idOK}, idOK), idOK);
    ::unsetenv("DLN_ANSWERS");
    EXPECT_FALSE(TakeUnattendedAnswer("x", {idOK}, idOK).has_value());
}

TEST(MessageBox, ChildrenInheritOnlyTheUnusedAnswers) {
    // Start from a known position: passing on an empty list resets it.
    ::setenv("DLN_ANSWERS", "", 1);
    PassOnUnusedAnswers();
    ::setenv("DLN_ANSWERS", "yes,no,retry", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("First", mbInformation, mbYesNo), idYes);
    EXPECT_EQ(UnusedAnswers(), "no,retry");
    PassOnUnusedAnswers();
    EXPECT_STREQ(std::getenv("DLN_ANSWERS"), "no,retry");
    EXPECT_EQ(ShowMessageBox("Second", mbInformation, mbYesNo), idNo);
    EXPECT_EQ(ShowMessageBox("Third", mbWarning, mbAbortRetryIgnore), idRetry);
    EXPECT_EQ(UnusedAnswers(), "");
    ::testing::internal::GetCapturedStderr();
    ::unsetenv("DLN_ANSWERS");
    EXPECT_FALSE(UnusedAnswers().has_value());
    PassOnUnusedAnswers();
    EXPECT_EQ(std::getenv("DLN_ANSWERS"), nullptr);
}

TEST(MessageBox, PresenterShowsWithTheApplicationTitle) {
    ::unsetenv("DLN_ANSWERS");
    RecordingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    SetApplicationTitle("Installer");
    EXPECT_EQ(ShowMessageBox("Text", mbInformation, mbYesNo), idNo);
    EXPECT_EQ(presenter.shown, "Installer|Text|64|4");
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
        EXPECT_EQ(ButtonsOf(c.buttons), c.ids) << c.buttons;
        EXPECT_EQ(DefaultAnswer(c.buttons), c.default_answer) << c.buttons;
    }
}

} // namespace
} // namespace dln
