#pragma once
// TAboutModBox: the information on one installed mod, filled anew from its
// record for every showing. The four link labels open their text through the
// desktop (a browser for an address, the file's program for a file).

#include "manager/manager_flow.h"

#include <QDialog>
#include <QLabel>

#include <functional>

class QCheckBox;
class QPlainTextEdit;

namespace dln::ui {
class TImageButton;
}

namespace dln::manager {

// A label that looks and acts like a link to its own text.
class TLinkLabel : public QLabel {
public:
    explicit TLinkLabel(QWidget* parent = nullptr);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Hands a link's text to the desktop: an address with a scheme as it is, any
// other text as a local file. Nothing happens for an empty text, and nothing
// is ever run through a shell.
void OpenLink(const std::string& text);

class TAboutModBox : public QDialog {
public:
    explicit TAboutModBox(QWidget* parent = nullptr);

    // formcreate: the OK button's pictures.
    void formcreate();
    // Fills the dialog and shows it modally.
    void ShowModInfo(const ModInfoTexts& texts);
    // Fills the dialog without showing it (for rendering and checks).
    void Fill(const ModInfoTexts& texts);

    void OkBtnClick() { accept(); }
    void modsupporturlclick() { OpenLink(ModSupportURL->text().toStdString()); }
    void modupdateurlclick() { OpenLink(ModUpdateURL->text().toStdString()); }
    void modlicensefileclick() { OpenLink(ModLicenseFile->text().toStdString()); }
    void modreadmefileclick() { OpenLink(ModReadmeFile->text().toStdString()); }

    QLabel* ModNameLbl;
    QLabel* VersionLbl;
    QLabel* AuthorLbl;
    QLabel* ModIDLbl;
    QLabel* ModInstalledDate;
    QLabel* ModSupportURLIntr;
    TLinkLabel* ModSupportURL;
    QLabel* ModUpdateURLIntr;
    TLinkLabel* ModUpdateURL;
    QLabel* ModLicenseFileIntr;
    TLinkLabel* ModLicenseFile;
    QLabel* ModReadmeFileIntr;
    TLinkLabel* ModReadmeFile;
    QLabel* CommentsLbl;
    QPlainTextEdit* CommentsBox;
    QWidget* ButtonPanel;
    QCheckBox* ModIsUninstable;
    ui::TImageButton* OkBtn;
};

} // namespace dln::manager
