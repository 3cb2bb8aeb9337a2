#pragma once
// The Qt message box behind ShowMessageBox: Windows icons, button sets and
// answers, a beep first. Each GUI program installs one after creating its
// QApplication.

#include "common/message_box.h"

#include <string>

namespace dln::ui {

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    QtMessageBoxPresenter() { SetMessageBoxPresenter(this); }
    ~QtMessageBoxPresenter() override { SetMessageBoxPresenter(nullptr); }
    QtMessageBoxPresenter(const QtMessageBoxPresenter&) = delete;
    QtMessageBoxPresenter& operator=(const QtMessageBoxPresenter&) = delete;

    int Show(const std::string& caption, const std::string& text, int kind, int buttons) override;
};

// A warning box that stays on top of every window and makes no sound (the
// single-instance refusal); answers from DLN_ANSWERS like every box.
void ShowTopMostWarning(const std::string& caption, const std::string& text);

} // namespace dln::ui
