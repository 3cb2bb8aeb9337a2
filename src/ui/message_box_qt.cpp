/*
 * Shows message boxes through QMessageBox. Kind codes become icons and the ids from ButtonsOf
 * become Qt standard buttons. The ids pick the default and Esc buttons, and the clicked button is
 * mapped back to its id. Show beeps before every box. ShowTopMostWarning first asks
 * TakeUnattendedAnswer and opens a box only when no answer is taken; that box stays above other
 * windows and makes no beep.
 */
#include "ui/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <utility>

namespace dln::ui {

namespace {

QMessageBox::Icon IconOf(int kind) {
    switch (kind) {
    case mbInformation:
        return QMessageBox::Information;
    case mbWarning:
        return QMessageBox::Warning;
    case mbError:
        return QMessageBox::Critical;
    case mbQuestion:
        return QMessageBox::Question;
    default:
        // An unknown kind shows a box without an icon.
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton QtButton(int id) {
    switch (id) {
    case idOK:
        return QMessageBox::Ok;
    case idCancel:
        return QMessageBox::Cancel;
    case idAbort:
        return QMessageBox::Abort;
    case idRetry:
        return QMessageBox::Retry;
    case idIgnore:
        return QMessageBox::Ignore;
    case idYes:
        return QMessageBox::Yes;
    default:
        // Every id not listed above gets a No button.
        return QMessageBox::No;
    }
}

int RunBox(const std::string& caption, const std::string& text, int kind, int buttons,
           bool top_most) {
    QMessageBox box(IconOf(kind), QString::fromStdString(caption), QString::fromStdString(text));
    const std::vector<int> ids = ButtonsOf(buttons);
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (int id : ids) {
        // Each created button is kept with its id, so the click can be mapped back after exec.
        made.emplace_back(box.addButton(QtButton(id)), id);
    }
    const int default_id = DefaultAnswer(buttons);
    for (auto& [button, id] : made) {
        if (id == default_id) {
            // QMessageBox::addButton with a standard button returns a QPushButton, which is what
            // this cast relies on.
            box.setDefaultButton(static_cast<QPushButton*>(button));
        }
    }
    // As on Windows: Esc answers Cancel where there is one, and closes a
    // lone OK box; Yes/No boxes cannot be escaped.
    int escape_id = 0;
    for (int id : ids) {
        if (id == idCancel) {
            escape_id = idCancel;
        }
    }
    // Example: mbOK yields one id, so Esc answers OK; a Yes/No set has no Cancel and two ids, so
    // escape_id stays 0 and Esc does nothing.
    if (escape_id == 0 && ids.size() == 1) {
        escape_id = ids.front();
    }
    for (auto& [button, id] : made) {
        if (id == escape_id) {
            box.setEscapeButton(button);
        }
    }
    if (top_most) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [button, id] : made) {
        if (button == clicked) {
            return id;
        }
    }
    // Reached when no listed button was clicked: the escape id if there is one, else the default
    // answer.
    return escape_id != 0 ? escape_id : default_id;
}

} // namespace

int QtMessageBoxPresenter::Show(const std::string& caption, const std::string& text, int kind,
                                int buttons) {
    QApplication::beep();
    return RunBox(caption, text, kind, buttons, false);
}

void ShowTopMostWarning(const std::string& caption, const std::string& text) {
    if (TakeUnattendedAnswer(text, {idOK}, idOK)) {
        return;
    }
    RunBox(caption, text, mbWarning, mbOK, true);
}

} // namespace dln::ui
