/*
 * A group box that owns a vertical stack of radio buttons joined by an exclusive QButtonGroup.
 * Each button's id equals its position, so the checked id and the item index coincide.
 */
#include "manager/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dln::manager {

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), layout_(new QVBoxLayout(this)), group_(new QButtonGroup(this)) {
    layout_->setContentsMargins(8, 4, 8, 4);
    layout_->setSpacing(2);
}

void TRadioGroup::SetItems(const QStringList& items) {
    // Old buttons leave the group before deletion; new ones get ids 0 to n-1 in list order.
    for (QRadioButton* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        group_->addButton(button, static_cast<int>(buttons_.size()));
        layout_->addWidget(button);
        buttons_.push_back(button);
    }
}

int TRadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group never lets its last chosen button go.
    group_->setExclusive(false);
    for (QRadioButton* button : buttons_) {
        button->setChecked(false);
    }
    group_->setExclusive(true);
}

void TRadioGroup::OnClick(std::function<void(int)> handler) {
    // Each call adds another connection. idClicked is emitted for user clicks, not for setChecked,
    // and the connection ends with this widget.
    connect(group_, &QButtonGroup::idClicked, this, std::move(handler));
}

} // namespace dln::manager
