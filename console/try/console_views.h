#pragma once
// The installer's and the uninstaller's views on a terminal, for kit_script
// try: progress goes nowhere, questions are answered from DLN_ANSWERS like
// everywhere else, or else asked on the terminal.

#include "common/message_box.h"
#include "installer/install_flow.h"
#include "uninstaller/revert_flow.h"

#include <iosfwd>

namespace dln::console {

// Asks on in (a line per question), shows on out; at the end of the input
// every box takes its default answer.
class TerminalPresenter : public MessageBoxPresenter {
public:
    TerminalPresenter(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    int Show(const std::string& caption, const std::string& text, int kind, int buttons) override;

private:
    std::istream& in_;
    std::ostream& out_;
};

class TerminalInstallView : public installer::InstallView {
public:
    explicit TerminalInstallView(TerminalPresenter& presenter) : presenter_(presenter) {}
    void SetCaption(const std::string&) override {}
    void SetStatus(const std::string&) override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
    void SetMarquee() override {}
    void ProcessEvents() override {}
    void ShowCancel(bool) override {}
    // The confirmation takes its answer the way the installer's dialog does.
    bool Confirm(const installer::AskTexts& texts) override;
    void Terminate() override {}

private:
    TerminalPresenter& presenter_;
};

class TerminalRevertView : public uninstaller::RevertView {
public:
    void SetCaption(const std::string&) override {}
    void SetStatus(const std::string&) override {}
    void ProcessEvents() override {}
    void ShowCancel(bool) override {}
    void OpenFolder(const std::string&) override {} // a trial's folders are scratch
    void Terminate() override {}
};

} // namespace dln::console
