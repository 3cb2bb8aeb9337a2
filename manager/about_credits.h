#pragma once
// The about box's content and motion without a window: the credit lines and
// the endless upward scroll of the panel that holds them.

#include <string>
#include <vector>

namespace dln::manager {

struct CreditLine {
    enum Kind { Heading, Text, Link };
    Kind kind;
    std::string text;
    std::string url; // Link only
};

// The credit lines, top to bottom, headings in the current language.
std::vector<CreditLine> AboutCredits();

// Addresses of the two web buttons and the read-me file of the manager folder.
extern const char* const kCommunityPage;
extern const char* const kFanSite;
std::string ReadmeFile();

// The credits panel's top edge inside its clipping box: it starts just below
// the box, rises one pixel a tick and starts again once its bottom edge has
// passed the box's top.
class CreditsScroller {
public:
    static constexpr int kBoxHeight = 250;
    static constexpr int kPanelHeight = 784;
    static constexpr int kIntervalMs = 100;

    void Start() { top_ = kBoxHeight; }
    int Tick() {
        --top_;
        if (top_ + kPanelHeight <= 0) {
            top_ = kBoxHeight;
        }
        return top_;
    }
    int Top() const { return top_; }

private:
    int top_ = kBoxHeight;
};

} // namespace dln::manager
