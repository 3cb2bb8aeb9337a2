#pragma once
// What the uninstaller tests share: installed-mod records, hand-written
// uninstall files in the installer's format, removal requests and pictures
// of folder trees to compare before and after.

#include "testkit/testkit.h"

#include <map>
#include <string>
#include <vector>

namespace dln::test {

struct ModSpec {
    std::string id = "TestMod";
    std::string name = "Test Mod";
    std::string author = "Tester";
    int major = 2, minor = 5;
    bool uninstallable = true;
};

// Writes manager/installed/configs/<id>.uncnf (or to `file` when given);
// answers its path.
std::string WriteRecord(const Sandbox& box, const ModSpec& mod, const std::string& file = {});

// Writes cashe/<name>.mup naming the record; answers the request name.
std::string WriteRemovalRequest(const Sandbox& box, const std::string& record, bool silent,
                                const std::string& name = "prm_test");

// Every file (with its bytes) and folder ("<dir>") below root, by relative path.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& root);

// Text of a message box as DLN_ANSWERS logs it: one line, then " -> answer".
std::string AnswerLine(const std::string& text, const char* answer);

// The message boxes' lines of a program's error output, without the
// diagnostics for the mod's author between them.
std::string BoxLines(const std::string& err);

} // namespace dln::test
