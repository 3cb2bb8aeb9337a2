#pragma once
// Test helpers: throw-away folders, a sandboxed manager installation and
// running programs with their output captured.

#include <map>
#include <string>
#include <vector>

namespace dln::test {

// A fresh folder under the temp folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; } // ends without '/'

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);
// Names in a folder, sorted ("." and ".." left out).
std::vector<std::string> ListDir(const std::string& path);

// Text escaped for a quoted name or value of a Wine registry file.
std::string EscapeRegText(const std::string& text);

// A whole user environment in a temporary folder: HOME, the XDG folders and
// the registry store point into it (for this process and the programs it
// starts), the registry names a manager folder laid out like an installation,
// and a game folder.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    const std::string& root() const { return dir_.path(); }
    std::string manager() const { return root() + "/manager/"; }
    std::string game() const { return root() + "/game/"; }
    std::string home() const { return root() + "/home/"; }
    std::string registry() const { return root() + "/registry/"; }

    // Rewrites system.reg with these HKLM values: key -> (name -> string value).
    void SetMachineValues(const std::map<std::string, std::map<std::string, std::string>>& keys);
    // Copies the built programs and the shipped data into the manager folder.
    void InstallPrograms(const std::vector<std::string>& programs);

private:
    TempDir dir_;
    std::map<std::string, std::string> saved_env_;
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program (path) with arguments, in cwd when given; waits for it.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd = {});

// RunProgram with the answers its message boxes take unattended (DLN_ANSWERS,
// "yes,ok,..."), set for this run only.
RunResult RunAnswered(const std::string& answers, const std::string& program,
                      const std::vector<std::string>& args);

// A program's full path from PATH, "" when it is not installed.
std::string FindProgram(const std::string& name);

std::string BinDir();    // where the build put the programs
std::string SourceDir(); // the project's source folder

} // namespace dln::test
