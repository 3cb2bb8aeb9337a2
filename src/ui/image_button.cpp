/*
 * Draws a clickable button from three PNG pictures: CurrentState picks normal, over or down from
 * the pressed flag and the hover flag that enterEvent and leaveEvent keep, and paintEvent
 * stretches the matching picture over the whole widget. LoadPictures can run again at any time and
 * repaints at once.
 */
#include "ui/image_button.h"

#include <QPainter>

namespace dln::ui {

TImageButton::TImageButton(QWidget* parent) : QAbstractButton(parent) {
    // The button never takes keyboard focus, so only the mouse or code presses it.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

bool TImageButton::LoadPictures(const std::string& normal, const std::string& over,
                                const std::string& down) {
    // Each picture is tried even when one before it failed.
    const bool normal_loaded = normal_.load(QString::fromStdString(normal), "PNG");
    const bool over_loaded = over_.load(QString::fromStdString(over), "PNG");
    const bool down_loaded = down_.load(QString::fromStdString(down), "PNG");
    update();
    return normal_loaded && over_loaded && down_loaded;
}

QSize TImageButton::sizeHint() const {
    // With no normal picture the hint is 32x32; otherwise the pixel size is divided by the
    // picture's device pixel ratio, so a 64x64 picture with ratio 2 asks for 32x32.
    return normal_.isNull() ? QSize(32, 32) : normal_.deviceIndependentSize().toSize();
}

TImageButton::State TImageButton::CurrentState() const {
    // Pressed wins over hover: while the pointer rests on a held button, the down picture shows.
    if (isDown()) {
        return State::Down;
    }
    return hovered_ ? State::Over : State::Normal;
}

void TImageButton::paintEvent(QPaintEvent*) {
    const QPixmap* picture = &normal_;
    switch (CurrentState()) {
    case State::Down:
        picture = &down_;
        break;
    case State::Over:
        picture = &over_;
        break;
    case State::Normal:
        break;
    }
    // A state without its own picture shows the normal one.
    if (picture->isNull()) {
        picture = &normal_;
    }
    // With no picture at all, nothing is painted and the background shows through.
    if (picture->isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), *picture);
}

void TImageButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace dln::ui
