// The operation window's Cancel: shown only while the flow offers it, and
// reached by the button and by Esc.

#include "testkit/testkit.h"
#include "ui/operation_window.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace dln::test {
namespace {

// The using declarations expose the protected cancel button and its toggle to the test. Clicks are
// counted instead of acted on, so each cancel that reaches the flow can be checked.
class CountingWindow : public ui::OperationWindow {
public:
    using ui::OperationWindow::CancelBtn;
    using ui::OperationWindow::ShowCancelButton;
    int cancels = 0;

private:
    bool Tick() override { return true; }
    void CancelBtnClick() override { ++cancels; }
};

TEST(OperationWindow, CancelButtonAndEscReachTheFlowOnlyWhileOffered) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Sandbox box;
    box.InstallPrograms({});
    int argc = 1;
    char name[] = "operation_window_test";
    char* argv[] = {name, nullptr};
    // QApplication keeps a reference to argc, so argc and argv are locals that outlive app.
    QApplication app(argc, argv);
    CountingWindow window;
    window.show();
    window.activateWindow();
    // Key clicks go to the active window, so the test waits until it is active before sending Esc.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // At first the button is hidden, and Esc must not count as a cancel.
    EXPECT_FALSE(window.CancelBtn->isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.cancels, 0);

    window.ShowCancelButton(true);
    EXPECT_TRUE(window.CancelBtn->isVisible());
    EXPECT_FALSE(window.CancelBtn->text().isEmpty());
    // The button click and then Esc each add one cancel while the button is offered.
    QTest::mouseClick(window.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(window.cancels, 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.cancels, 2);

    window.ShowCancelButton(false);
    EXPECT_FALSE(window.CancelBtn->isVisible());
    // Once the button is hidden again, Esc is ignored and the count stays at 2.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.cancels, 2);
}

} // namespace
} // namespace dln::test
