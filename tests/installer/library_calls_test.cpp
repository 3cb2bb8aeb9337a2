// What scripts' external declarations reach in the installer: the Windows
// routines answered by the system's own code (buffers filled the Windows way,
// message boxes through the program's boxes and DLN_ANSWERS, ShellExecute
// through ShellExec's rules), Windows routines not answered, and the
// question before any other library is loaded.

#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/library_calls.h"
#include "pascal/engine.h"
#include "platform/user_dirs.h"
#include "testkit/recording_presenter.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using modscript::LibraryCalls;
using modscript::LibraryTrust;

// Each test gets a fresh sandbox with no extra programs installed, a presenter that records every
// box and answers from its queue, and a run state whose mod name is "Test Mod". That name is the
// first value filled into the questions built in the ShellExecute and other-library tests. SetUp
// gives DLN_TEST_ANSWER the nine-character value the buffer cases read back.
class LibraryCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        state.config.SetModName("Test Mod");
        ::setenv("DLN_TEST_ANSWER", "forty-two", 1);
    }
    // Both variables are cleared so that the unattended answers set in the message box test cannot
    // answer boxes in a later test.
    void TearDown() override {
        ::unsetenv("DLN_ANSWERS");
        ::unsetenv("DLN_TEST_ANSWER");
    }

    // Runs text with calls' binder; answers what it printed, or the error.
    static std::string Run(LibraryCalls& calls, const std::string& text) {
        // A new engine is made for every call, so no declaration or binding carries from one case
        // to the next. Print ends each line with '\n', which is why every expected output ends
        // with one.
        pascal::Engine engine;
        std::string out;
        engine.add_function("procedure Print(const S: string);", [&out](pascal::Call& c) {
            out += c.string(0);
            out += '\n';
        });
        // Each `external` declaration is resolved through calls, so calls must stay alive until
        // the run below ends.
        engine.set_external_binder(calls.Binder());
        pascal::CompileResult compiled = engine.compile("main.pas", text);
        if (!compiled.ok) {
            // Only the first compiler message is returned, which is the one the wrong-shape case
            // compares against.
            return "compile error: " + compiled.messages.at(0).text;
        }
        pascal::RunResult r = engine.run();
        // Any status other than Succeeded is reported with the engine's message instead of the
        // printed text.
        return r.status == pascal::RunStatus::Succeeded ? out : "runtime error: " + r.message;
    }
    std::string Run(const std::string& text) {
        // Builds a LibraryCalls that asks the player before loading other libraries, tied to the
        // fixture's run state.
        LibraryCalls calls(LibraryTrust::AskPlayer, &state);
        return Run(calls, text);
    }

    Sandbox box;
    RecordingPresenter presenter;
    // Shared with every LibraryCalls the tests build: its config supplies the mod name, and its
    // silent flag decides whether anyone can be asked.
    modscript::ScriptRunState state;
};

// Strips trailing slashes but keeps a lone "/": "/w/windows//" becomes "/w/windows", and "/" stays
// "/". GetWindowsDirectoryA answers without the slash that windows_dir() ends with, as the
// system32 expectation shows.
std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

TEST_F(LibraryCallsTest, WindowsRoutinesAreAnsweredHere) {
    // The array is zeroed, and gethostname is given one byte less than its size, so a NUL
    // terminator is always left at the end even if the name is cut short.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // GetUserNameA counts the terminating NUL in its size, so the expectations below use
    // user.size() + 1.
    const std::string user = platform::user_name();
    // Shared head of the buffer cases: it declares GetEnvironmentVariableA under the alias GetEnv,
    // using the 'routine@library callconv' form.
    const std::string env = "function GetEnv(lpName, lpBuffer: PChar; nSize: Cardinal): Cardinal;\n"
                            "  external 'GetEnvironmentVariableA@kernel32.dll stdcall';\n"
                            "var B: string; L: Cardinal;\n";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // With "forty-two" (9 characters) and a 20-byte buffer, GetEnv returns 9 and writes a NUL at
    // B[10], giving "9:forty-two:0". With a 4-byte buffer, it returns 10 (the size needed,
    // counting the NUL) and B stays "abcd". The same happens when the size claimed is 100, because
    // the 4-character string is the whole buffer. GetComputerNameA leaves N without the NUL, but
    // GetUserNameA includes it, hence Copy(B, 1, N - 1). A 1-byte buffer makes GetUserNameA fail
    // and set N to the size needed.
    const std::vector<Case> cases = {
        {"GetTickCount counts on, Sleep waits",
         "function GetTickCount: Cardinal; external 'GetTickCount@kernel32.dll stdcall';\n"
         "procedure WinSleep(Ms: Cardinal); stdcall; external 'KERNEL32.DLL' name 'Sleep';\n"
         "var A, B: Int64;\nbegin\n  A := GetTickCount; WinSleep(30); B := GetTickCount;\n"
         "  if B - A >= 30 then Print('on');\nend.",
         "on\n"},
        {"an environment variable into a buffer",
         env + "begin\n  SetLength(B, 20);\n  L := GetEnv('DLN_TEST_ANSWER', B, 20);\n"
               "  Print(IntToStr(L) + ':' + Copy(B, 1, L) + ':' + IntToStr(Ord(B[L + 1])));\nend.",
         "9:forty-two:0\n"},
        {"a buffer too small is left alone, the size needed answered",
         env +
             "begin\n  B := 'abcd';\n  Print(IntToStr(GetEnv('DLN_TEST_ANSWER', B, 4)) + B);\nend.",
         "10abcd\n"},
        // The string is the buffer: a size beyond it writes nothing past it.
        {"a size beyond the string",
         env + "begin\n  B := 'abcd';\n  Print(IntToStr(GetEnv('DLN_TEST_ANSWER', B, 100)) + B);"
               "\nend.",
         "10abcd\n"},
        {"a variable that is not set",
         env + "begin\n  B := 'abcd';\n  Print(IntToStr(GetEnv('DLN_NOT_SET', B, 4)) + B);\nend.",
         "0abcd\n"},
        {"the Windows and system folders, the temporary folder",
         "function GetWindowsDirectoryA(lpBuffer: PChar; uSize: Cardinal): Cardinal;\n"
         "  external 'GetWindowsDirectoryA@kernel32';\n"
         "function GetSystemDirectoryA(lpBuffer: PChar; uSize: Cardinal): Cardinal;\n"
         "  external 'GetSystemDirectoryA@kernel32';\n"
         "function GetTempPathA(nBufferLength: Cardinal; lpBuffer: PChar): Cardinal;\n"
         "  external 'GetTempPathA@kernel32.dll';\n"
         "var B: string;\nbegin\n"
         "  SetLength(B, 1000); Print(Copy(B, 1, GetWindowsDirectoryA(B, 1000)));\n"
         "  SetLength(B, 1000); Print(Copy(B, 1, GetSystemDirectoryA(B, 1000)));\n"
         "  SetLength(B, 1000); Print(Copy(B, 1, GetTempPathA(1000, B)));\nend.",
         WithoutSlash(platform::windows_dir()) + "\n" + platform::windows_dir() + "system32\n" +
             platform::temp_dir() + "\n"},
        {"the computer's and the user's names, sizes through var",
         "function GetComputerNameA(lpBuffer: PChar; var nSize: Cardinal): Boolean;\n"
         "  external 'GetComputerNameA@kernel32.dll stdcall';\n"
         "function GetUserNameA(lpBuffer: PChar; var nSize: Cardinal): Boolean;\n"
         "  external 'GetUserNameA@advapi32.dll stdcall';\n"
         "var B: string; N: Cardinal;\nbegin\n"
         "  SetLength(B, 300); N := 300;\n"
         "  if GetComputerNameA(B, N) then Print(Copy(B, 1, N) + ' ' + IntToStr(N));\n"
         "  SetLength(B, 300); N := 300;\n"
         "  if GetUserNameA(B, N) then Print(Copy(B, 1, N - 1) + ' ' + IntToStr(N));\n"
         "  SetLength(B, 1); N := 1;\n"
         "  if not GetUserNameA(B, N) then Print(IntToStr(N));\nend.",
         std::string(host) + " " + std::to_string(std::string(host).size()) + "\n" + user + " " +
             std::to_string(user.size() + 1) + "\n" + std::to_string(user.size() + 1) + "\n"},
        {"a Windows routine not answered",
         "function GetVersion: Cardinal; external 'GetVersion@kernel32.dll stdcall';\n"
         "begin\n  try GetVersion; except Print(ExceptionParam); end;\nend.",
         "'GetVersion' of the Windows library 'kernel32.dll' is not available on Linux\n"},
        {"any other Windows library",
         "function atoi(S: PChar): Integer; cdecl; external 'msvcrt.dll' name 'atoi';\n"
         "begin\n  try atoi('1'); except Print(ExceptionParam); end;\nend.",
         "'atoi' of the Windows library 'msvcrt.dll' is not available on Linux\n"},
        {"a file routine outside an install or a removal",
         "function DeleteFileA(lpFileName: PChar): Boolean; external 'DeleteFileA@kernel32';\n"
         "begin\n  try DeleteFileA('x'); except Print(ExceptionParam); end;\nend.",
         "'DeleteFileA' changes files only in the installer and the uninstaller\n"},
        {"an answered routine declared in another shape",
         "function GetTickCount(X: Integer): Cardinal; external 'GetTickCount@kernel32.dll';\n"
         "begin end.",
         "compile error: 'GetTickCount' of 'kernel32.dll' is answered as 'function "
         "GetTickCount: Cardinal;'; declare it with parameters of those kinds"},
    };
    // SCOPED_TRACE labels any failure with the case's description, and each case compiles and runs
    // in its own engine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.text), c.expected);
    }
    // None of the answered or refused Windows routines asks the player anything.
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(LibraryCallsTest, MessageBoxesAreTheProgramsOwn) {
    // The uType values are Windows flags: 4 + 32 + 256 is MB_YESNO | MB_ICONQUESTION |
    // MB_DEFBUTTON2, and 64 is MB_ICONINFORMATION with the default OK button. The results use
    // Windows IDs, where 7 is IDNO, 6 is IDYES and 1 is IDOK.
    const std::string text =
        "function MessageBoxA(hWnd: Integer; lpText, lpCaption: PChar; uType: Cardinal): "
        "Integer; external 'MessageBoxA@user32.dll stdcall';\n"
        "begin\n  Print(IntToStr(MessageBoxA(0, 'Install the extras?', 'Heavy Truck', 4 + 32 + "
        "256)));\n  Print(IntToStr(MessageBoxA(0, 'Done.', '', 64)));\nend.";
    presenter.answers = {idNo};
    // The second box passes an empty caption, so it should show this title instead.
    SetApplicationTitle("Installer");
    EXPECT_EQ(Run(text), "7\n1\n");
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[0].text, "Install the extras?");
    EXPECT_EQ(presenter.boxes[0].caption, "Heavy Truck");
    EXPECT_EQ(presenter.boxes[0].kind, mbQuestion);
    // The Windows flags arrive translated into the program's own kind, buttons and default button.
    EXPECT_EQ(presenter.boxes[0].buttons, mbYesNo | mbDefButton2);
    EXPECT_EQ(presenter.boxes[1].caption, "Installer"); // no caption: the program's title
    EXPECT_EQ(presenter.boxes[1].kind, mbInformation);
    // Unattended: the next answer, no box.
    ::setenv("DLN_ANSWERS", "yes,ok", 1);
    // Each DLN_ANSWERS entry answers the next box in order. The box count stays at 2, so neither
    // box was shown.
    EXPECT_EQ(Run(text), "6\n1\n");
    EXPECT_EQ(presenter.boxes.size(), 2u);
}

TEST_F(LibraryCallsTest, ShellExecuteKeepsToShellExecsRules) {
    // This file exists only if the shell command below actually ran.
    const std::string pwned = box.root() + "/pwned.txt";
    const std::string command = "-c \"echo pwned > " + pwned + "\"";
    const std::string text =
        "function ShellExecuteA(hWnd: Integer; lpOperation, lpFile, lpParameters, lpDirectory: "
        "PChar; nShowCmd: Integer): Integer; external 'ShellExecuteA@shell32.dll stdcall';\n"
        "begin\n"
        "  Print(IntToStr(ShellExecuteA(0, 'open', '" +
        box.root() + "/missing.txt', '', '', 1)));\n" +
        "  Print(IntToStr(ShellExecuteA(0, 'print', '" + box.root() + "', '', '', 1)));\n" +
        "  Print(IntToStr(ShellExecuteA(0, 'open', '/bin/sh', '" + command + "', '', 1)));\nend.";
    // Only the launch of /bin/sh asks a question, filled with the mod name, the file and the
    // parameters. The missing file returns 2 (file not found) and the 'print' verb on a folder
    // returns 31 (no association), both without asking.
    const std::string question = Format(GetMessageString(103), {"Test Mod", "/bin/sh", command});
    presenter.answers = {idNo};
    // When refused, the launch returns 5 (access denied) and the command does not run.
    EXPECT_EQ(Run(text), "2\n31\n5\n");
    EXPECT_EQ(presenter.Texts(), std::vector<std::string>{question});
    EXPECT_FALSE(Exists(pwned));
    presenter.answers = {idYes};
    // Once allowed, the launch returns a value above 32, which ShellExecute callers treat as
    // success, and the command writes its file.
    EXPECT_EQ(Run(text), "2\n31\n42\n");
    EXPECT_TRUE(Exists(pwned));
}

// Any library not answered here runs outside every rule: the player is asked
// once per library before it is loaded, and No is the default.
TEST_F(LibraryCallsTest, OtherLibrariesAreLoadedOnlyWhenAllowed) {
    // Attempt runs getpid, abs, getpid, floor in that order. Library c is asked about on the first
    // getpid, and its question names that routine; abs and the second getpid reuse that answer.
    // Library m is asked about at floor. Once allowed, the outputs are 1 (pid above 0), 3, 1, and
    // 1 for floor(1.5).
    const std::string text =
        "function getpid: Integer; external 'getpid@c';\n"
        "function abs(X: Integer): Integer; external 'abs@c';\n"
        "function floor(X: Double): Double; external 'floor@m';\n"
        "procedure Attempt(N: Integer);\nbegin\n  try\n"
        "    case N of 0: Print(IntToStr(Ord(getpid > 0))); 1: Print(IntToStr(abs(-3)));\n"
        "      2: Print(FloatToStr(floor(1.5))); end;\n"
        "  except Print(ExceptionParam); end;\nend;\n"
        "begin\n  Attempt(0); Attempt(1); Attempt(0); Attempt(2);\nend.";
    // Message 140 is the question, filled with the mod name, the library and the first routine
    // that needed it. Message 141 is the refusal each failed call raises, naming the library and
    // the routine.
    const std::string ask_c = Format(GetMessageString(140), {"Test Mod", "c", "getpid"});
    const std::string ask_m = Format(GetMessageString(140), {"Test Mod", "m", "floor"});
    const std::string no_c = Format(GetMessageString(141), {"c", "getpid"}) + "\n";
    const std::string no_c_abs = Format(GetMessageString(141), {"c", "abs"}) + "\n";
    const std::string no_m = Format(GetMessageString(141), {"m", "floor"}) + "\n";
    struct Case {
        const char* what;
        LibraryTrust trust;
        bool silent;
        std::deque<int> answers;
        std::string expected;
        std::vector<std::string> asked;
    };
    // When c is refused, every c call raises its own refusal, while m, answered Yes, still prints
    // 1. With an empty answer queue both questions are still shown, and each is taken as No. A
    // silent run, Refused trust and Trusted trust ask nothing: the first two refuse every call,
    // and Trusted loads every library.
    const std::vector<Case> cases = {
        {"allowed once per library",
         LibraryTrust::AskPlayer,
         false,
         {idYes, idYes},
         "1\n3\n1\n1\n",
         {ask_c, ask_m}},
        {"refused, and not asked again",
         LibraryTrust::AskPlayer,
         false,
         {idNo, idYes},
         no_c + no_c_abs + no_c + "1\n",
         {ask_c, ask_m}},
        {"the default is No",
         LibraryTrust::AskPlayer,
         false,
         {},
         no_c + no_c_abs + no_c + no_m,
         {ask_c, ask_m}},
        {"a silent run has nobody to ask",
         LibraryTrust::AskPlayer,
         true,
         {idYes},
         no_c + no_c_abs + no_c + no_m,
         {}},
        {"a trial loads nothing",
         LibraryTrust::Refused,
         false,
         {idYes},
         no_c + no_c_abs + no_c + no_m,
         {}},
        {"the author's own run", LibraryTrust::Trusted, false, {}, "1\n3\n1\n1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The presenter and state are reused across cases, so the boxes, the queued answers and
        // the silent flag are all reset each time.
        presenter.boxes.clear();
        presenter.answers = c.answers;
        state.silent = c.silent;
        // A new LibraryCalls for each case, so its memory of which libraries were answered starts
        // empty.
        LibraryCalls calls(c.trust, &state);
        EXPECT_EQ(Run(calls, text), c.expected);
        EXPECT_EQ(presenter.Texts(), c.asked);
        for (const Box& b : presenter.boxes) {
            // Every question offers Yes and No, with No as the default button.
            EXPECT_EQ(b.buttons, mbYesNo | mbDefButton2);
        }
    }
}

} // namespace
} // namespace dln::test
