#include "manager/about_box.h"

#include "common/builds.h"
#include "common/environment.h"
#include "common/language.h"
#include "format/format.h"
#include "manager/aboutmod_box.h"
#include "ui/image_button.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace dln::manager {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Every button is 42 pixels square on one row at y 458, just below the credits box (198 + 250 =
// 448); x alone sets its column, 48 pixels apart for the three left ones.
ui::TImageButton* MakeButton(QWidget* parent, int x) {
    auto* button = new ui::TImageButton(parent);
    button->setGeometry(x, 458, 42, 42);
    return button;
}

void LoadButton(ui::TImageButton* button, const char* folder) {
    const std::string path = GetDLN_SMPath() + "images/buttons/" + folder + "/";
    button->LoadPictures(path + "normal.png", path + "over.png", path + "down.png");
}

// Labels laid over the logo's bottom strip (y 156 to 180 of its 186 pixels), bottom-aligned, with
// a transparent background so the picture shows around the red text.
QLabel* OverLogo(QWidget* parent, Qt::Alignment alignment, const QRect& place) {
    auto* label = new QLabel(parent);
    label->setGeometry(place);
    label->setAlignment(alignment | Qt::AlignBottom);
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    label->setStyleSheet("color: red; background: transparent");
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(598, 510);
    LogoImg = new QLabel(this);
    LogoImg->setGeometry(0, 0, 598, 186);
    VersionLbl = OverLogo(this, Qt::AlignLeft, QRect(8, 156, 280, 24));
    MainCopyrightsLbl = OverLogo(this, Qt::AlignRight, QRect(290, 156, 300, 24));
    MainCopyrightsLbl->setText("\u00a9 Dustline Mod Manager team");

    ProjectWorkAndCopyBox = new QWidget(this);
    ProjectWorkAndCopyBox->setGeometry(6, 198, 585, CreditsScroller::kBoxHeight);
    ProjectWorkMem = new QWidget(ProjectWorkAndCopyBox);
    // The panel starts at y 250, the box's full height, so it sits just below the visible area
    // until the scroll brings it up.
    ProjectWorkMem->setGeometry(10, CreditsScroller::kBoxHeight, 565,
                                CreditsScroller::kPanelHeight);
    // FillCredits gets this layout back through layout() and casts it to QVBoxLayout, so it must
    // stay a vertical box layout.
    new QVBoxLayout(ProjectWorkMem);

    FQ4Btn = MakeButton(this, 8);
    VkontakteBtn = MakeButton(this, 56);
    ReadmeBtn = MakeButton(this, 104);
    OkBtn = MakeButton(this, 548);
    connect(OkBtn, &QAbstractButton::clicked, this, [this] { OkBtnClick(); });
    connect(ReadmeBtn, &QAbstractButton::clicked, this, [this] { ReadmeBtnClick(); });
    connect(VkontakteBtn, &QAbstractButton::clicked, this, [this] { VkontakteBtnClick(); });
    connect(FQ4Btn, &QAbstractButton::clicked, this, [this] { FQ4BtnClick(); });

    // At 100 ms a tick the panel climbs 10 pixels a second; one round from 250 down to -784 takes
    // 1034 ticks, about 103 seconds.
    ShowTimer.setInterval(CreditsScroller::kIntervalMs);
    connect(&ShowTimer, &QTimer::timeout, this, [this] { ShowTimerTimer(); });
}

void TAboutBox::FormCreate() {
    LogoImg->setPixmap(QPixmap(Q(GetDLN_SMPath() + "images/logos/mm_logo.png")));
    LoadButton(OkBtn, "ok");
    LoadButton(ReadmeBtn, "info");
    LoadButton(VkontakteBtn, "vkontakte");
    LoadButton(FQ4Btn, "fq4");
}

void TAboutBox::ApplyLanguage() {
    setWindowTitle(Q(GetLocalString("aboutfrm", 0)));
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const std::string pattern = GetLocalString("aboutfrm", 1);
    std::string version;
    try {
        version = Format(pattern, {GetFileVersionString(program)});
    } catch (const FormatError&) {
        version = pattern; // a damaged language file: the text as it stands
    }
    VersionLbl->setText(Q(version));
    FillCredits();
}

void TAboutBox::FillCredits() {
    auto* layout = static_cast<QVBoxLayout*>(ProjectWorkMem->layout());
    // Empties the layout and deletes each label; Links is cleared next because it still holds
    // pointers to the labels just deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    Links.clear();
    for (const CreditLine& line : AboutCredits()) {
        QLabel* label = nullptr;
        if (line.kind == CreditLine::Link) {
            auto* link = new TLinkLabel(ProjectWorkMem);
            // The address is copied into the click handler, since the returned lines are gone once
            // the loop ends.
            const std::string url = line.url;
            link->onClick = [url] { OpenLink(url); };
            Links.push_back(link);
            label = link;
        } else {
            label = new QLabel(ProjectWorkMem);
            label->setTextFormat(Qt::PlainText);
        }
        label->setText(Q(line.text));
        label->setAlignment(Qt::AlignHCenter);
        // A long line of a translation wraps instead of being cut at the panel's edge.
        label->setWordWrap(true);
        if (line.kind == CreditLine::Heading) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
        layout->addWidget(label);
    }
}

void TAboutBox::FormShow() {
    scroller_.Start();
    ProjectWorkMem->move(ProjectWorkMem->x(), scroller_.Top());
    ShowTimer.start();
    QApplication::beep();
}

void TAboutBox::ShowTimerTimer() {
    ProjectWorkMem->move(ProjectWorkMem->x(), scroller_.Tick());
}

void TAboutBox::ReadmeBtnClick() {
    OpenLink(ReadmeFile());
}

void TAboutBox::VkontakteBtnClick() {
    OpenLink(kCommunityPage);
}

void TAboutBox::FQ4BtnClick() {
    OpenLink(kFanSite);
}

void TAboutBox::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TAboutBox::done(int result) {
    // The next showing starts the credits from the bottom again.
    ShowTimer.stop();
    QDialog::done(result);
}

} // namespace dln::manager
