// Linked into every test program. The leak checker's suppressions are given
// here rather than through LSAN_OPTIONS, which a test's environment list
// cannot carry beside other variables.

// Leaks inside system libraries we do not own: fontconfig keeps its cache for
// the life of the process once text has been rendered, and Qt's platform
// plugins hold on to what they load.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\n";
}
