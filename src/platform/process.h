#pragma once
// Starting programs: the Linux stand-ins for CreateProcess and ShellExecute.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dln::platform {

// Splits a parameter string by the Windows command-line rules
// (CommandLineToArgvW: blanks separate, double quotes group, backslashes
// before a quote escape it, "" inside quotes is a literal quote).
std::vector<std::string> split_command_line(std::string_view parameters);

// A program's full path: a name with a '/' is taken as it is, a bare name is
// looked up in PATH. nullopt when it is no executable file.
std::optional<std::string> locate_program(const std::string& program);
// Environment variables a child gets in place of the caller's values.
using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

// Starts program (a path) with the arguments, working folder = the program's
// folder, and waits for it to end. Returns whether it was started.
bool run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                  const EnvironmentChanges& changes = {});
// The same, and the program's exit status: nullopt when it was not started,
// -1 when it did not end normally.
std::optional<int> run_for_status(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const EnvironmentChanges& changes = {});

// Starts program without waiting; the child inherits the caller's working
// folder unless working_dir is given. Returns whether it was started.
bool start_detached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_dir = {});

// Shell "open": an executable file is started directly (not waited for);
// anything else goes to the desktop's opener (xdg-open). Returns whether
// something was started.
bool shell_open(const std::string& target, const std::vector<std::string>& arguments = {});

} // namespace dln::platform
