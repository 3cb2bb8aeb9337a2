#pragma once
// TRadioGroup: a captioned group of radio buttons whose entries are set as a
// list of texts and chosen by index, like the radio groups of the windows.

#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace dln::manager {

class TRadioGroup : public QGroupBox {
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    // Clears the entries and adds these in order; none is chosen afterwards.
    void SetItems(const QStringList& items);
    int ItemIndex() const; // -1 when none is chosen
    // An index outside the entries leaves none chosen.
    void SetItemIndex(int index);
    // Runs on the user's click on an entry, with its index (not when
    // SetItemIndex chooses one).
    void OnClick(std::function<void(int)> handler);
    int Count() const { return static_cast<int>(buttons_.size()); }

private:
    QVBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
};

} // namespace dln::manager
