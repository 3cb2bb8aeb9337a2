#pragma once
// Script text as authors save it: Notepad starts UTF-8 with a byte order
// mark, and scripts written on Windows for this game are often in the
// players' code page, Windows-1251. Every script file and include file is
// read here, so the installer, the uninstaller and the authoring tools read a
// script alike; the engine always gets UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace dln::modscript {

enum class ScriptEncoding { Utf8, Utf8WithBom, Windows1251 };

struct ScriptText {
    std::string text; // UTF-8, without a byte order mark
    ScriptEncoding encoding = ScriptEncoding::Utf8;
};

// Who wrote a script file. The uninstaller's scripts are the installer's own
// output, UTF-8 except for the bytes of Linux paths, which may be anything and
// must reach the file system unchanged: they are taken as written.
enum class ScriptSource { Author, Generated };

// A byte order mark is skipped; bytes that are not valid UTF-8 are read as
// Windows-1251 and converted.
ScriptText DecodeScriptText(std::string bytes);

// The file decoded as above (an author's) or as written (generated); nullopt
// when it cannot be read.
std::optional<ScriptText> ReadScriptText(const std::string& path,
                                         ScriptSource source = ScriptSource::Author);

// "Windows-1251" etc., for the authors' notes.
std::string_view EncodingName(ScriptEncoding encoding);

bool IsValidUtf8(std::string_view text);

} // namespace dln::modscript
