#pragma once
// TAboutBox: the logo, the version, the endlessly scrolling credits and the
// buttons to the read-me file and the players' pages. The credits and their
// motion live in about_credits; the window only shows them.

#include "manager/about_credits.h"

#include <QDialog>
#include <QTimer>

class QLabel;

namespace dln::ui {
class TImageButton;
}

namespace dln::manager {

class TLinkLabel;

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    // FormCreate: the logo and the button pictures from the manager folder.
    void FormCreate();
    void ApplyLanguage();

    void FormShow();
    void ShowTimerTimer();
    void OkBtnClick() { accept(); }
    void ReadmeBtnClick();
    void VkontakteBtnClick();
    void FQ4BtnClick();

    QLabel* LogoImg;
    QLabel* VersionLbl;
    QLabel* MainCopyrightsLbl;
    QWidget* ProjectWorkAndCopyBox;
    QWidget* ProjectWorkMem;
    ui::TImageButton* FQ4Btn;
    ui::TImageButton* VkontakteBtn;
    ui::TImageButton* ReadmeBtn;
    ui::TImageButton* OkBtn;
    QTimer ShowTimer;
    std::vector<TLinkLabel*> Links;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The credit lines, made anew when the language changes.
    void FillCredits();
    CreditsScroller scroller_;
};

} // namespace dln::manager
