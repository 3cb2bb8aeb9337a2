#pragma once
// TImageButton: a button drawn from three pictures, one for the normal state,
// one while the mouse is over it and one while it is pressed. A picture that
// cannot be loaded leaves that state without a picture (the button still
// works and keeps its size).

#include <QAbstractButton>
#include <QPixmap>

#include <string>

namespace dln::ui {

class TImageButton : public QAbstractButton {
public:
    explicit TImageButton(QWidget* parent = nullptr);

    // Loads the three pictures from PNG files; answers whether all loaded.
    bool LoadPictures(const std::string& normal, const std::string& over, const std::string& down);
    QSize sizeHint() const override;

    enum class State { Normal, Over, Down };
    State CurrentState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap normal_, over_, down_;
    bool hovered_ = false;
};

} // namespace dln::ui
