/*
 * Supplies the about box's credit lines and addresses as plain data. Its headings and two closing
 * lines come from the "aboutfrm" section of the current language.
 */
#include "manager/about_credits.h"

#include "common/environment.h"
#include "common/language.h"

namespace dln::manager {

const char* const kCommunityPage = "https://vk.com/dustline_game";
const char* const kFanSite = "https://dustline-game.ru/";

// Opened through OpenLink, which treats a path with no scheme as a local file.
std::string ReadmeFile() {
    return GetDLN_SMPath() + "readme.txt";
}

// Built anew on each call, so the headings follow a language change. Each number picks a string of
// that section, and each link uses its address both as shown text and as target.
std::vector<CreditLine> AboutCredits() {
    auto heading = [](int n) {
        return CreditLine{CreditLine::Heading, GetLocalString("aboutfrm", n), {}};
    };
    auto text = [](std::string line) { return CreditLine{CreditLine::Text, std::move(line), {}}; };
    auto link = [](const char* url) { return CreditLine{CreditLine::Link, url, url}; };
    const std::string team = "Dustline Mod Manager team";
    std::vector<CreditLine> lines = {
        heading(2),
        heading(3),
        text(team),
        heading(4),
        text(team),
        heading(5),
        text(team),
        heading(6),
        heading(7),
        text(team),
        heading(10),
        text("TImageButton"),
        text("Qt 6"),
        link("https://www.qt.io/"),
        text("7-Zip"),
        link("https://www.7-zip.org/"),
        text("libcurl"),
        link("https://curl.se/libcurl/"),
        text("libsodium"),
        link("https://libsodium.org/"),
        text("minisign"),
        link("https://jedisct1.github.io/minisign/"),
        text("GoogleTest"),
        link("https://github.com/google/googletest"),
        text(GetLocalString("aboutfrm", 11)),
        text(GetLocalString("aboutfrm", 12)),
    };
    return lines;
}

} // namespace dln::manager
