/*
 * Builds and writes the HTML report of the installed mods. GatherExportFacts collects the date,
 * versions, folders, update state and system summary. ModListPage turns those facts, the column
 * headings and the rows into one page string, passing the versions, folders, system texts,
 * headings and mod fields through HtmlEscape. ExportModList chains the two and writes the result
 * to the chosen file, reporting only success or failure.
 */
#include "manager/mod_export.h"

#include "common/builds.h"
#include "common/environment.h"
#include "common/language.h"
#include "format/format.h"
#include "manager/manager_flow.h"
#include "manager/system_info.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <filesystem>

namespace dln::manager {

namespace {

// Every line of the page ends with CR LF, whatever platform writes it.
constexpr const char* kEol = "\r\n";
constexpr const char* kTable = "<table border=\"1\" bordercolor=\"#000000\">";

} // namespace

// Called once per export, just before the page is built, so the facts describe the moment of
// export.
ExportFacts GatherExportFacts() {
    ExportFacts facts;
    facts.date_text = InstallDateText(platform::to_tdatetime(platform::local_now()));
    facts.game_folder = GetDLNPath();
    facts.game_version = GetFileVersionString(GameProgramPath(LookupDLNPath()));
    facts.versions = FillVersionList();
    facts.manager_folder = GetDLN_SMPath();
    facts.game_update_installed = IsGameUpdateInstalled();
    facts.os = GetOSDescription();
    facts.cpu = GetCPUDescription();
    facts.memory = GetMemoryDescription();
    GetVideoAdapters(facts.adapters);
    return facts;
}

// Works byte by byte, so multi-byte UTF-8 sequences pass through untouched; for example "a<b"
// becomes "a&lt;b", and an empty view gives an empty string.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

std::string ModListPage(const std::vector<std::string>& headings, const std::vector<ModRow>& rows,
                        const ExportFacts& facts) {
    // E(n) takes entry n of the "mods_exports" language section. line appends CR LF, and para
    // wraps its text in one paragraph, so para("") yields an empty spacer paragraph.
    auto E = [](int n) { return GetLocalString("mods_exports", n); };
    std::string p;
    auto line = [&p](const std::string& text) { p += text + kEol; };
    auto para = [&line](const std::string& text) { line("<p>" + text + "</p>"); };

    line("<html>");
    line("<head>");
    line("<meta content=\"text/html; charset=UTF-8\" http-equiv=\"content-type\">");
    line("<title>" + GetMessageString(61) + "</title>");
    line("</head>");
    line("<body>");
    para(LanguageText(E(0), {facts.date_text}));
    para("");
    para("<b>" + E(1) + "</b>");
    para(LanguageText(E(2), {HtmlEscape(facts.game_version)}));
    for (const std::string& version : facts.versions) {
        para(HtmlEscape(version));
    }
    para("");
    para("<b>" + E(3) + "</b>");
    para(LanguageText(E(4), {HtmlEscape(facts.game_folder)}));
    para(LanguageText(E(5), {HtmlEscape(facts.manager_folder)}));
    para(LanguageText(GetMessageString(71),
                      {GetMessageString(facts.game_update_installed ? 72 : 73)}));
    para("");
    para("<b>" + E(6) + "</b>");
    line(kTable);
    line("<tr>");
    for (const std::string& heading : headings) {
        line("<td><b><center>" + HtmlEscape(heading) + "</center></b></td>");
    }
    line("</tr>");
    // The first cell is the 1-based position, so row 0 shows 1, matching the number column of the
    // main list.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        line("<tr>");
        line("<td>" + std::to_string(i + 1) + "</td>");
        const ModRow& row = rows[i];
        // The four cells follow the ModRow column order. An empty field prints "-", so a row with
        // no author still keeps its cells aligned under the headings.
        for (const std::string* value : {&row.name, &row.author, &row.id, &row.comments}) {
            p += value->empty() ? std::string("<td>-</td>") : "<td>" + HtmlEscape(*value) + "</td>";
        }
        p += "</tr>";
    }
    line("</table>");
    para("");
    para("<b>" + E(7) + "</b>");
    line(kTable);
    const std::pair<int, const std::string*> system_rows[] = {
        {8, &facts.os}, {9, &facts.cpu}, {10, &facts.memory}};
    for (const auto& [label, text] : system_rows) {
        line("<tr>");
        p += "<td><b><center>" + E(label) + "</center></b></td>";
        p += "<td><center>" + HtmlEscape(*text) + "</center></td>";
        line("</tr>");
    }
    line("<tr>");
    // The last row nests a borderless table holding one cell per video adapter; with no adapters
    // the nested table is empty.
    p += "<td><b><center>" + E(11) + "</center></b></td><td><center><table border=\"0\">";
    for (const std::string& adapter : facts.adapters) {
        p += "<td>" + HtmlEscape(adapter) + "</td>";
    }
    p += "</table></center></td>";
    line("</tr>");
    line("</table>");
    line("</body>");
    line("</html>");
    return p;
}

bool ExportModList(const std::vector<std::string>& headings, const std::vector<ModRow>& rows,
                   const std::string& file) {
    // The page is complete before any folder or file is touched.
    const std::string page = ModListPage(headings, rows, GatherExportFacts());
    try {
        const std::filesystem::path target(file);
        // A bare file name has no parent path and is written relative to the current directory;
        // otherwise every missing folder on the way is created first.
        if (target.has_parent_path()) {
            std::filesystem::create_directories(target.parent_path());
        }
        // Written whole or not at all: a failed export never leaves half a page.
        platform::write_file_atomic(target, page);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace dln::manager
