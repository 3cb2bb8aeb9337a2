#pragma once
// A message box presenter for flow tests: records every box and answers from
// a queue, then with the box's default button. Installed for its lifetime.

#include "common/message_box.h"

#include <deque>
#include <string>
#include <vector>

namespace dln::test {

struct Box {
    std::string text;
    int kind;
    int buttons;
    std::string caption;
};

class RecordingPresenter : public MessageBoxPresenter {
public:
    RecordingPresenter() { SetMessageBoxPresenter(this); }
    ~RecordingPresenter() override { SetMessageBoxPresenter(nullptr); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;
    int Show(const std::string& caption, const std::string& text, int kind, int buttons) override {
        boxes.push_back({text, kind, buttons, caption});
        if (answers.empty()) {
            return DefaultAnswer(buttons);
        }
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // The texts of the boxes shown, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Box& b : boxes) {
            texts.push_back(b.text);
        }
        return texts;
    }
    std::vector<Box> boxes;
    std::deque<int> answers;
};

} // namespace dln::test
