// An INI file read whole, then changed by every writer and read back: a
// write changes what it names and nothing else, and a quoted value reads
// back as it was.

#include "common/ini_file.h"
#include "fuzz_support.h"
#include "platform/unicode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using dln::IniError;
using dln::IniFile;
using dln::fuzz::require;

struct Entry {
    std::string section, key, value;
};

std::vector<Entry> snapshot(const IniFile& ini) {
    std::vector<Entry> entries;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            if (entries.size() < 200) {
                entries.push_back({section, key, ini.ReadString(section, key, "")});
            }
        }
    }
    return entries;
}

bool same_name(const std::string& a, const std::string& b) {
    return dln::platform::fold_case(a) == dln::platform::fold_case(b);
}

// Every entry reads as before, except those of `section` (all of it when
// `key` is empty, else that key).
void require_unchanged(const IniFile& ini, const std::vector<Entry>& before,
                       const std::string& section, const std::string& key) {
    for (const Entry& e : before) {
        if (same_name(e.section, section) && (key.empty() || same_name(e.key, key))) {
            continue;
        }
        require(ini.Find(e.section, e.key) == e.value,
                "a change of one entry leaves every other entry as it was");
    }
}

// A value without line breaks, from the input's first bytes.
std::string value_from(std::string_view text) {
    std::string value;
    for (char c : text.substr(0, 40)) {
        if (c != '\r' && c != '\n') {
            value += c;
        }
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini(dln::fuzz::put_file(dln::fuzz::sandbox().root + "fuzz.ini", text));

    std::vector<Entry> entries = snapshot(ini);
    for (const Entry& e : entries) {
        ini.ReadInteger(e.section, e.key, 7);
        ini.ReadBool(e.section, e.key, false);
        require(ini.SectionExists(e.section) && ini.ValueExists(e.section, e.key),
                "every listed entry exists");
    }

    // A value of any bytes (but line breaks) reads back once quoted.
    const std::string value = value_from(text);
    ini.WriteString("Fuzz Section", "quoted", dln::QuotedIniValue(value));
    require(ini.ReadString("fuzz section", "QUOTED", "-") == value, "a quoted value reads back");
    require_unchanged(ini, entries, "Fuzz Section", "quoted");

    int changed = 0;
    for (const Entry& e : entries) {
        if (changed == 4) {
            break;
        }
        std::vector<Entry> before = snapshot(ini);
        try {
            ini.WriteString(e.section, e.key, "changed value");
        } catch (const IniError&) {
            continue; // a name the file holds but a writer refuses
        }
        ++changed;
        require(ini.ReadString(e.section, e.key, "-") == "changed value",
                "a written value reads back");
        require_unchanged(ini, before, e.section, e.key);

        before = snapshot(ini);
        ini.WriteInteger(e.section, "fuzz added", -42);
        require(ini.ReadInteger(e.section, "FUZZ ADDED", 0) == -42, "an added integer reads back");
        require_unchanged(ini, before, e.section, "fuzz added");

        before = snapshot(ini);
        ini.DeleteKey(e.section, e.key);
        require_unchanged(ini, before, e.section, e.key);
    }
    if (!entries.empty()) {
        std::vector<Entry> before = snapshot(ini);
        try {
            ini.EraseSection(entries.back().section);
            require_unchanged(ini, before, entries.back().section, {});
        } catch (const IniError&) {
        }
    }
    return 0;
}
