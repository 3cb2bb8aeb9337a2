#pragma once
// TVersionFrm: the file versions dialog, opened modally from the main window.
// Every showing lists the versions anew, so an editor installed meanwhile shows.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace dln::manager {

class TVersionFrm : public QDialog {
public:
    explicit TVersionFrm(QWidget* parent = nullptr);
    void ApplyLanguage();
    // FormShow: the versions list filled from the files.
    void FormShow();

    QLabel* VersionIntro;
    QListWidget* VersionsList;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace dln::manager
