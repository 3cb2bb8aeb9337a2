#pragma once
// Tdelta_applyfrm: the patch installer's window, the patch's logo above a
// status line and a progress bar. PrepareTimer moves the bar five times before
// the question; the flow does the work inside its event.

#include "patcher/patch_flow.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dln::patcher {

class Tdelta_applyfrm : public QWidget, public PatchView {
public:
    explicit Tdelta_applyfrm(std::string patch_folder);
    // False when the program ends without showing the window.
    bool FormCreate();

    void SetCaption(const std::string& text) override;
    bool LoadLogo(const std::string& file) override;
    void SetStatus(const std::string& text) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void ProcessEvents() override;

    QLabel* LogoImg;
    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QTimer* PrepareTimer;

private:
    void PrepareTimerTimer();

    DeltaApplyFlow flow_;
};

} // namespace dln::patcher
