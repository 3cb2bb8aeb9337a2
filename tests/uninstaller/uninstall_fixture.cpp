/*
 * Builds the files the uninstaller tests set up and turns what the programs leave behind into
 * comparable values. WriteRecord fills a package config from a ModSpec and writes it as an
 * installed-mod record, and WriteRemovalRequest then writes a .mup request in the manager's cashe
 * folder that names that record's path. Snapshot maps a folder tree to its relative paths and
 * contents, while AnswerLine and BoxLines produce and filter the message-box log lines so expected
 * and actual output can be compared as plain strings.
 */
#include "uninstaller/uninstall_fixture.h"

#include "common/records.h"

#include <filesystem>

namespace dln::test {

namespace fs = std::filesystem;

std::string WriteRecord(const Sandbox& box, const ModSpec& mod, const std::string& file) {
    TPackageConfig config;
    config.SetModID(mod.id);
    config.SetModName(mod.name);
    config.SetAuthor(mod.author);
    config.SetVersionMajor(mod.major);
    config.SetVersionMinor(mod.minor);
    config.SetUninstallable(mod.uninstallable);
    config.SetMinManagerBuild(-1);
    config.SetMaxManagerBuild(-1);
    TInstalledModRecord record;
    record.SetConfig(config);
    record.SetInstallDate(40000.5);
    // An empty file argument picks the default place, so id "TestMod" gives
    // <manager>installed/configs/TestMod.uncnf; the returned path is what WriteRemovalRequest
    // expects as its record.
    const std::string path =
        file.empty() ? box.manager() + "installed/configs/" + mod.id + ".uncnf" : file;
    WriteInstalledModRecord(path, record);
    return path;
}

std::string WriteRemovalRequest(const Sandbox& box, const std::string& record, bool silent,
                                const std::string& name) {
    // The request is INI text with CRLF line ends, and silent is written as 1 or 0; the bare name
    // is returned, not the file's path.
    WriteFile(box.manager() + "cashe/" + name + ".mup",
              "[Params]\r\nfilename=" + record + "\r\nsilent=" + (silent ? "1" : "0") + "\r\n");
    return name;
}

Tree Snapshot(const std::string& root) {
    Tree tree;
    std::error_code ec;
    // The error_code overloads keep a missing root or an unreadable entry from throwing: the walk
    // just stops, leaving an empty or partial tree.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Folders get the "<dir>" marker so that empty folders also show up when two snapshots are
        // compared.
        tree[rel] = it->is_directory() ? "<dir>" : ReadFile(it->path().string());
    }
    return tree;
}

std::string AnswerLine(const std::string& text, const char* answer) {
    std::string out;
    for (char c : text) {
        // CR is dropped and each LF becomes a literal backslash-n, so "A\r\nB" answered "ok" gives
        // the one line A\nB -> ok.
        if (c == '\r') {
            continue;
        }
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out + " -> " + answer + "\n";
}

std::string BoxLines(const std::string& err) {
    std::string out;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        // A last line with no newline is still taken, running to the end of the text.
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        // Only lines carrying " -> " are box answers; every other line of the error output is
        // dropped.
        if (line.find(" -> ") != std::string::npos) {
            out += line;
        }
        start = end;
    }
    return out;
}

} // namespace dln::test
