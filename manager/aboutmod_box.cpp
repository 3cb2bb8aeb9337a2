/*
 * Shows one installed mod's details in a fixed-size dialog. Labels and click-to-open links are
 * stacked in one column, a read-only comments box takes the spare height, and a disabled check box
 * sits beside an OK button at the bottom. The constructor builds the widgets, formcreate loads the
 * button pictures, and ShowModInfo fills every text from a ModInfoTexts and runs the dialog
 * modally. Link labels call the dialog's handlers through member pointers, and OpenLink decides
 * whether a text is a web address or a local path.
 */
#include "manager/aboutmod_box.h"

#include "common/environment.h"
#include "platform/paths.h"
#include "ui/image_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace dln::manager {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Each label is appended to the column, so the order of calls in the constructor is the order on
// screen.
QLabel* MakeLabel(QWidget* parent, QVBoxLayout* layout, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    // Texts from a record are shown as they stand, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    // Long addresses wrap or are cut at the window's edge; they never widen it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label);
    return label;
}

// The label keeps the dialog and one of its member functions; a click calls that function on that
// dialog.
TLinkLabel* MakeLink(QWidget* parent, QVBoxLayout* layout, void (TAboutModBox::*click)(),
                     TAboutModBox* box) {
    auto* label = new TLinkLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->onClick = [box, click] { (box->*click)(); };
    layout->addWidget(label);
    return label;
}

} // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
}

// A click counts only when the left button is released inside the label, so pressing and then
// dragging off it opens nothing; with no onClick set, nothing happens.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick) {
        onClick();
    }
    QLabel::mouseReleaseEvent(event);
}

// A text with the scheme "https" opens as a web address. "C:/mods/readme.txt" has the one-letter
// scheme "c", so it opens as a local file after normalize_path, as does a text with no scheme or
// one that fails strict parsing.
void OpenLink(const std::string& text) {
    if (text.empty()) {
        return;
    }
    const QUrl url(Q(text), QUrl::StrictMode);
    // One letter before ':' is a Windows drive, not a scheme.
    if (url.isValid() && url.scheme().size() > 1) {
        QDesktopServices::openUrl(url);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(platform::normalize_path(text))));
}

TAboutModBox::TAboutModBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(434, 510);
    auto* layout = new QVBoxLayout(this);
    // No bottom margin, so the 47-pixel button panel sits on the window's lower edge.
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(3);

    ModNameLbl = MakeLabel(this, layout, Qt::AlignHCenter);
    QFont name_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    name_font.setPixelSize(21);
    name_font.setBold(true);
    name_font.setItalic(true);
    ModNameLbl->setFont(name_font);
    VersionLbl = MakeLabel(this, layout, Qt::AlignHCenter);
    AuthorLbl = MakeLabel(this, layout, Qt::AlignHCenter);
    ModIDLbl = MakeLabel(this, layout, Qt::AlignLeft);
    ModInstalledDate = MakeLabel(this, layout, Qt::AlignLeft);
    ModSupportURLIntr = MakeLabel(this, layout, Qt::AlignLeft);
    ModSupportURL = MakeLink(this, layout, &TAboutModBox::modsupporturlclick, this);
    ModUpdateURLIntr = MakeLabel(this, layout, Qt::AlignLeft);
    ModUpdateURL = MakeLink(this, layout, &TAboutModBox::modupdateurlclick, this);
    ModLicenseFileIntr = MakeLabel(this, layout, Qt::AlignLeft);
    ModLicenseFile = MakeLink(this, layout, &TAboutModBox::modlicensefileclick, this);
    ModReadmeFileIntr = MakeLabel(this, layout, Qt::AlignLeft);
    ModReadmeFile = MakeLink(this, layout, &TAboutModBox::modreadmefileclick, this);
    CommentsLbl = MakeLabel(this, layout, Qt::AlignLeft);
    CommentsBox = new QPlainTextEdit(this);
    CommentsBox->setReadOnly(true);
    CommentsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommentsBox->setBackgroundRole(QPalette::Button);
    // The read-only box takes the button colour as its base, so it reads as part of the window
    // rather than an editable field.
    QPalette memo = CommentsBox->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    CommentsBox->setPalette(memo);
    // Stretch 1 gives the comments box all the height the labels leave over.
    layout->addWidget(CommentsBox, 1);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setFixedHeight(47);
    auto* panel = new QHBoxLayout(ButtonPanel);
    panel->setContentsMargins(0, 2, 0, 3);
    ModIsUninstable = new QCheckBox(ButtonPanel);
    // Disabled, so the check box only reports whether the mod can be uninstalled and the user
    // cannot change it; stretch 1 pushes the OK button to the right.
    ModIsUninstable->setEnabled(false);
    panel->addWidget(ModIsUninstable, 1);
    OkBtn = new ui::TImageButton(ButtonPanel);
    OkBtn->setFixedSize(42, 42);
    panel->addWidget(OkBtn);
    connect(OkBtn, &QAbstractButton::clicked, this, [this] { OkBtnClick(); });
    layout->addWidget(ButtonPanel);
}

void TAboutModBox::formcreate() {
    const std::string folder = GetDLN_SMPath() + "images/buttons/ok/";
    OkBtn->LoadPictures(folder + "normal.png", folder + "over.png", folder + "down.png");
}

void TAboutModBox::Fill(const ModInfoTexts& t) {
    setWindowTitle(Q(t.caption));
    ModNameLbl->setText(Q(t.mod_name));
    VersionLbl->setText(Q(t.version));
    AuthorLbl->setText(Q(t.author));
    ModIDLbl->setText(Q(t.mod_id));
    CommentsLbl->setText(Q(t.comments_caption));
    // Cleared first because appendPlainText adds to what is already there, so a reused dialog
    // would otherwise keep the previous mod's comments.
    CommentsBox->clear();
    CommentsBox->appendPlainText(Q(t.comments));
    ModIsUninstable->setText(Q(t.uninstallable_caption));
    ModIsUninstable->setChecked(t.uninstallable);
    ModInstalledDate->setText(Q(t.installed_date));
    ModSupportURLIntr->setText(Q(t.support_url_intro));
    ModSupportURL->setText(Q(t.support_url));
    ModUpdateURLIntr->setText(Q(t.update_url_intro));
    ModUpdateURL->setText(Q(t.update_url));
    ModLicenseFileIntr->setText(Q(t.license_file_intro));
    ModLicenseFile->setText(Q(t.license_file));
    ModReadmeFileIntr->setText(Q(t.readme_file_intro));
    ModReadmeFile->setText(Q(t.readme_file));
}

// exec blocks until the dialog closes, so the caller resumes only after the user is done.
void TAboutModBox::ShowModInfo(const ModInfoTexts& texts) {
    Fill(texts);
    QApplication::beep();
    exec();
}

} // namespace dln::manager
