// Language files from any text (the language file up to the first NUL, the
// settings after it): every text looked up as the programs do, and used as
// the pattern its callers format.

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "format/format.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dln::fuzz::Sandbox& box = dln::fuzz::sandbox();
    dln::fuzz::Input input(data, size);
    const std::string language(input.text_until('\0'));
    const std::string settings(input.rest());
    dln::fuzz::put_file(box.manager + "languages/english.lng", language);
    dln::fuzz::put_file(box.manager + "settings.ini",
                        settings.empty() ? "[general]\r\nlanguage=english\r\n" : settings);

    const dln::IniFile file(box.manager + "languages/english.lng");
    const bool english = dln::GetLanguageName() == "english";
    int looked_up = 0;
    for (const std::string& section : file.ReadSections()) {
        for (const std::string& key : file.ReadSection(section)) {
            if (!key.starts_with("ls_") || ++looked_up > 24) {
                continue;
            }
            const int number = std::atoi(key.c_str() + 3);
            const std::string text = dln::GetLocalString(section, number);
            if (english && key == "ls_" + std::to_string(number)) {
                dln::fuzz::require(text == file.ReadString(section, key, ""),
                                   "a text is read from the chosen language file");
            }
            // Texts are patterns for Format with the callers' arguments.
            try {
                dln::Format(text, {"mod name", "\r\n", "\r\n", "reason"});
            } catch (const dln::FormatError&) {
            }
        }
    }
    dln::GetMessageString(18);
    dln::NotFoundText("the game folder");
    dln::GetLocalStringFrom(box.manager + "languages/english.lng", "messages", 1);
    return 0;
}
