/*
 * Interface texts: settings.ini in the manager folder names the language, and that language's .lng
 * file under languages/ holds each text under key ls_<number> of a section.
 */
#include "common/language.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "platform/paths.h"

namespace dln {

std::string GetLanguageName() {
    return IniFile(GetDLN_SMPath() + "settings.ini").ReadString("general", "language", "russian");
}

std::string LanguageFilePath() {
    return platform::resolve_path(GetDLN_SMPath() + "languages/" + GetLanguageName() + ".lng");
}

std::string GetLocalStringFrom(const std::string& language_file, std::string_view section,
                               int number) {
    // Number 12 reads key ls_12; an absent key or file gives kNotLocalized.
    return IniFile(language_file)
        .ReadString(section, "ls_" + std::to_string(number), kNotLocalized);
}

std::string GetLocalString(std::string_view section, int number) {
    return GetLocalStringFrom(LanguageFilePath(), section, number);
}

std::string GetMessageString(int number) {
    return GetLocalString("messages", number);
}

} // namespace dln
