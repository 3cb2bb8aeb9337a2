#pragma once
// TLogoFrm: the splash. It shows the logo and the manager's version for two
// ticks of "loadtimewait"; on the second tick it makes the cache folder,
// gives every window its texts and hands over to the main window.

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace dln::manager {

class TLogoFrm : public QWidget {
public:
    TLogoFrm();

    void formcreate();
    void waittimertimer();
    int Ticks() const { return ticks_; }

    // The second tick's hand-over: the texts of every window, then the main window.
    std::function<void()> ApplyLanguage;
    std::function<void()> ShowMainWindow;

    QLabel* logoImg;
    QLabel* VersionLbl;
    QTimer* WaitTimer;

private:
    int ticks_ = 0;
};

} // namespace dln::manager
