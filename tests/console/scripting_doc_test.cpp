// docs/SCRIPTING.md's reference against the one table the installer and the
// uninstaller register their functions from, both ways.

#include "modscript/declarations.h"
#include "modscript/library_calls.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace dln::test {
namespace {

using modscript::Availability;

// One reference entry: its declaration line and the sentence that says where the function is
// available.
struct Documented {
    std::string declaration; // the first indented code line after the heading
    std::string availability;
};

// The reference's "### Name" entries.
std::map<std::string, Documented> Reference() {
    // Only lines under a "## Reference" heading count; any other "## " heading ends that part, and
    // "### " starts a new entry.
    std::map<std::string, Documented> entries;
    std::istringstream in(ReadFile(SourceDir() + "/docs/SCRIPTING.md"));
    std::string line, current;
    bool in_reference = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            in_reference = line.rfind("## Reference", 0) == 0;
            current.clear();
            continue;
        }
        if (!in_reference) {
            continue;
        }
        if (line.rfind("### ", 0) == 0) {
            current = line.substr(4);
            EXPECT_EQ(entries.count(current), 0u) << current << " is described twice";
            // Creates the entry even if no body follows, so a heading without a declaration still
            // counts in the check both ways.
            entries[current];
            continue;
        }
        if (current.empty()) {
            continue;
        }
        Documented& entry = entries[current];
        // The first line indented by four spaces is the declaration; the first non-blank line
        // after it, up to its first full stop, is the availability, so "Installer only. Runs ..."
        // gives "Installer only". A line with no full stop is taken whole.
        if (entry.declaration.empty() && line.rfind("    ", 0) == 0) {
            entry.declaration = line.substr(4);
        } else if (entry.availability.empty() && !entry.declaration.empty() && !line.empty()) {
            entry.availability = line.substr(0, line.find('.'));
        }
    }
    return entries;
}

// The exact wording the reference must use; any value other than the two named ones reads as both
// hosts.
std::string AvailabilityText(Availability a) {
    switch (a) {
    case Availability::InstallerOnly:
        return "Installer only";
    case Availability::UninstallerOnly:
        return "Uninstaller only (code added with `AddUnInstallCodeBefore`/`After`)";
    default:
        return "Installer and uninstaller";
    }
}

// Checks both ways: every registered function is described with the same declaration and
// availability, and every described name is registered.
TEST(ScriptingReference, DescribesEveryRegisteredFunctionAsRegistered) {
    const auto reference = Reference();
    for (const auto& f : modscript::script_functions()) {
        SCOPED_TRACE(f.name);
        auto it = reference.find(f.name);
        ASSERT_NE(it, reference.end()) << f.name << " is registered but not in docs/SCRIPTING.md";
        EXPECT_EQ(it->second.declaration, f.text);
        EXPECT_EQ(it->second.availability, AvailabilityText(f.availability));
    }
    for (const auto& [name, entry] : reference) {
        bool registered = false;
        for (const auto& f : modscript::script_functions()) {
            registered = registered || name == f.name;
        }
        EXPECT_TRUE(registered) << name << " is described but no host registers it";
    }
}

// Each type's installer form must appear as an indented code line; where the uninstaller's form
// differs, a sentence must state it as well.
TEST(ScriptingReference, ListsTheTypesAndVariablesAsRegistered) {
    const std::string doc = ReadFile(SourceDir() + "/docs/SCRIPTING.md");
    for (const auto& t : modscript::script_types()) {
        EXPECT_NE(doc.find(std::string("    type ") + t.name + " = " + t.installer + ";"),
                  std::string::npos)
            << t.name;
        if (std::string(t.installer) != t.uninstaller) {
            EXPECT_NE(doc.find(std::string("In the uninstaller `") + t.name + "` is `" +
                               t.uninstaller + "`"),
                      std::string::npos)
                << t.name;
        }
    }
    for (const auto& v : modscript::script_variables()) {
        EXPECT_NE(doc.find(std::string("    var ") + v.name + ": " + v.type + ";"),
                  std::string::npos)
            << v.name;
    }
}

// The Windows routines answered for scripts, as "| library | `declaration` |"
// rows of the section on calls into libraries, against the table, both ways.
TEST(ScriptingReference, ListsTheWindowsRoutinesAnsweredAsAnswered) {
    // A row "| kernel32.dll | `function ...` |" becomes the pair of library and declaration. Rows
    // outside the section, or without " | `", are skipped, and a row with an opening backtick but
    // no closing "` |" fails. Comparing sets ignores row order and duplicates.
    std::set<std::pair<std::string, std::string>> documented, answered;
    std::istringstream in(ReadFile(SourceDir() + "/docs/SCRIPTING.md"));
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            in_section = line == "## Calls into libraries";
            continue;
        }
        const std::size_t open = line.find(" | `");
        if (!in_section || line.rfind("| ", 0) != 0 || open == std::string::npos) {
            continue;
        }
        const std::size_t close = line.find("` |", open);
        ASSERT_NE(close, std::string::npos) << line;
        documented.emplace(line.substr(2, open - 2), line.substr(open + 4, close - open - 4));
    }
    for (const modscript::WindowsRoutine& r : modscript::windows_routines()) {
        answered.emplace(r.library, r.declaration);
    }
    EXPECT_EQ(documented, answered);
}

} // namespace
} // namespace dln::test
