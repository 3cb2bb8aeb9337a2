#pragma once
// Interface texts from the language file chosen in the settings. Each lookup
// reads the settings and the language file again, so a language switch is
// seen by the very next lookup.

#include <string>
#include <string_view>

namespace dln {

inline constexpr const char* kNotLocalized = "<NOT LOCALIZED>";

std::string GetLanguageName();
// manager folder + "languages/" + language name + ".lng"
std::string LanguageFilePath();
std::string GetLocalString(std::string_view section, int number);
std::string GetMessageString(int number);

// The same lookup in a given language file (the patch installer's own file).
std::string GetLocalStringFrom(const std::string& language_file, std::string_view section,
                               int number);

} // namespace dln
