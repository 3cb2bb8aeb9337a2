// The HTML export of the mod list: the page byte for byte, the escaping of the
// mods' own texts, the command's dialogs and files, and the page as a real
// browser reads it.

#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "manager/manager_fixture.h"
#include "manager/mod_export.h"
#include "manager/system_info.h"
#include "testkit/recording_presenter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::ExportFacts;
using manager::ModRow;

// The language is fixed to english so the literal page text below matches. facts holds set values
// for the tests that render a page directly, while the flow tests export the machine's own data.
class ModExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        settings::SetLanguage("english");
    }
    // Renders from headings, rows and facts alone, touching no files.
    std::string Page(const std::vector<ModRow>& rows) const {
        return manager::ModListPage(manager::ModListHeadings(), rows, facts);
    }

    Sandbox box;
    RecordingPresenter presenter;
    FakeView view;
    manager::ManagerFlow flow{view};
    // In order: creation time, game version, version lines, game folder, manager folder (its &
    // tests escaping), update installed, OS, processor, memory and the display adapters.
    ExportFacts facts{"15.03.2023 12:00:00",
                      "3.0.5.1",
                      {"dln_hub: 1.4.53.143", "tagforge: "},
                      "/games/dln/",
                      "/opt/dln & co/",
                      true,
                      "Debian (build: 6.1.0) x64-bit",
                      "Some CPU 2999.95 MHz",
                      "2048 Mb (2147483648 byte)",
                      {"Vendor A GPU", "Vendor B GPU"}};
};

// Everything up to and including the mods table's heading row, with CRLF line ends. The manager
// folder's & appears as &amp;, and the update line repeats the game version.
const char* const kHead =
    "<html>\r\n<head>\r\n"
    "<meta content=\"text/html; charset=UTF-8\" http-equiv=\"content-type\">\r\n"
    "<title>Installed Dustline mods</title>\r\n</head>\r\n<body>\r\n"
    "<p>List created on 15.03.2023 12:00:00</p>\r\n<p></p>\r\n<p><b>Versions</b></p>\r\n"
    "<p>Game version: 3.0.5.1</p>\r\n<p>dln_hub: 1.4.53.143</p>\r\n<p>tagforge: </p>\r\n"
    "<p></p>\r\n<p><b>Folders</b></p>\r\n<p>Game folder: /games/dln/</p>\r\n"
    "<p>Mod manager folder: /opt/dln &amp; co/</p>\r\n"
    "<p>Game update 3.0.5.1: installed</p>\r\n<p></p>\r\n<p><b>Installed mods</b></p>\r\n"
    "<table border=\"1\" bordercolor=\"#000000\">\r\n<tr>\r\n"
    "<td><b><center>#</center></b></td>\r\n<td><b><center>Name</center></b></td>\r\n"
    "<td><b><center>Author</center></b></td>\r\n<td><b><center>Identifier</center></b></td>\r\n"
    "<td><b><center>Description</center></b></td>\r\n</tr>\r\n";

// Everything after the mods table: the system table, whose adapters sit as bare cells in a
// borderless nested table, then the page's end.
const char* const kSystem =
    "<p></p>\r\n<p><b>System information</b></p>\r\n"
    "<table border=\"1\" bordercolor=\"#000000\">\r\n"
    "<tr>\r\n<td><b><center>Operating system</center></b></td>"
    "<td><center>Debian (build: 6.1.0) x64-bit</center></td></tr>\r\n"
    "<tr>\r\n<td><b><center>Processor</center></b></td>"
    "<td><center>Some CPU 2999.95 MHz</center></td></tr>\r\n"
    "<tr>\r\n<td><b><center>Memory</center></b></td>"
    "<td><center>2048 Mb (2147483648 byte)</center></td></tr>\r\n"
    "<tr>\r\n<td><b><center>Display adapters</center></b></td><td><center>"
    "<table border=\"0\"><td>Vendor A GPU</td><td>Vendor B GPU</td></table></center></td>"
    "</tr>\r\n</table>\r\n</body>\r\n</html>\r\n";

TEST_F(ModExportTest, PageHoldsEveryPartInOrderWithRowsJoinedAsTheListIsWritten) {
    const std::string headings = GetLocalString("main", 21) + GetLocalString("main", 22) +
                                 GetLocalString("main", 23) + GetLocalString("main", 24);
    ASSERT_EQ(headings, "NameAuthorIdentifierDescription");
    // Each row opens with <tr>, CRLF, a number cell counting from 1 and CRLF, then four cells
    // without breaks. </tr> runs straight into the next <tr>, and an empty description prints as
    // -. An empty list leaves only </table> between the head and the system part.
    EXPECT_EQ(Page({{"Truck", "Ann", "T1", "Red"}, {"Trailer", "Bob", "T2", ""}}),
              std::string(kHead) + "<tr>\r\n<td>1</td>\r\n" +
                  "<td>Truck</td><td>Ann</td><td>T1</td><td>Red</td></tr><tr>\r\n" +
                  "<td>2</td>\r\n" +
                  "<td>Trailer</td><td>Bob</td><td>T2</td><td>-</td></tr></table>\r\n" + kSystem);
    EXPECT_EQ(Page({}), std::string(kHead) + "</table>\r\n" + kSystem);
}

TEST_F(ModExportTest, ModTextsCannotAddMarkupAndAMissingUpdateIsSaid) {
    facts.game_update_installed = false;
    facts.adapters.clear();
    // Every mod text is escaped: < > & " and ' become &lt; &gt; &amp; &quot; &#39;. No update and
    // no adapters give the "not installed" line and an empty nested table.
    const std::string page = Page({{"<b>x", "A&B", "id\"1'", "<script>alert(1)</script>"}});
    EXPECT_NE(page.find("<td>&lt;b&gt;x</td><td>A&amp;B</td><td>id&quot;1&#39;</td>"
                        "<td>&lt;script&gt;alert(1)&lt;/script&gt;</td></tr></table>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<b>x"), std::string::npos);
    EXPECT_NE(page.find("<p>Game update 3.0.5.1: not installed</p>"), std::string::npos);
    EXPECT_NE(page.find("<table border=\"0\"></table>"), std::string::npos);
}

// The target folders do not exist yet and the export creates them. Yes to message 66, the offer to
// open, makes the view open the file.
TEST_F(ModExportTest, ListSaveWritesIntoNewFoldersReplacesOldFilesAndOffersToOpen) {
    WriteRecord(box, {});
    flow.RefreshModList();
    const std::string file = box.root() + "/out/new/list.html";
    view.export_file = file;
    presenter.answers = {idYes};
    flow.ListSaveExecute();
    const std::string first = ReadFile(file);
    EXPECT_NE(first.find("<td>Test Mod</td><td>Tester</td><td>TestMod</td>"), std::string::npos);
    ASSERT_EQ(presenter.Texts(), std::vector<std::string>{GetMessageString(66)});
    EXPECT_EQ(view.events.back(), "open " + file);

    // The old file is made three times as long as the page, all x. A write that kept the old
    // length would leave x's after the new page, and the check for "xxx" rules that out.
    WriteFile(file, std::string(first.size() * 3, 'x'));
    presenter.answers = {idNo};
    const std::size_t events = view.events.size();
    flow.ListSaveExecute();
    const std::string second = ReadFile(file);
    EXPECT_EQ(second.rfind("<html>\r\n", 0), 0u);
    EXPECT_EQ(second.find('x' + std::string("xx")), std::string::npos);
    EXPECT_EQ(view.events.size(), events + 1); // asked for the file, opened nothing
}

// Cancelling records only the ask event and shows no box. A path under a plain file cannot be
// written, so ExportModList returns false and the command shows an error box with the path,
// opening nothing.
TEST_F(ModExportTest, CancelWritesNothingAndAFailedWriteIsReported) {
    flow.RefreshModList();
    flow.ListSaveExecute();
    EXPECT_TRUE(presenter.Texts().empty());
    EXPECT_EQ(view.events, std::vector<std::string>{"ask export"});

    WriteFile(box.root() + "/plain", "a file, not a folder");
    const std::string file = box.root() + "/plain/list.html";
    view.export_file = file;
    EXPECT_FALSE(manager::ExportModList(manager::ModListHeadings(), {}, file));
    flow.ListSaveExecute();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "The mod list could not be saved to the file " + file + ".");
    EXPECT_EQ(presenter.boxes[0].kind, mbError);
    EXPECT_EQ(view.events.back(), "ask export");
}

// The text between the first start and the end after it, "" when missing.
std::string Between(const std::string& text, const std::string& start, const std::string& end,
                    std::size_t from = 0) {
    const std::size_t a = text.find(start, from);
    if (a == std::string::npos) {
        return {};
    }
    // The end is searched for after the whole start marker. For "x<td>b</td>" with <td> and </td>:
    // a is 1, the search starts at 5, the end is found at 6, and the result is the one character
    // b.
    const std::size_t b = text.find(end, a + start.size());
    return b == std::string::npos ? std::string()
                                  : text.substr(a + start.size(), b - a - start.size());
}

// Cells' texts of a serialized table, in order.
std::vector<std::string> Cells(const std::string& table) {
    std::vector<std::string> cells;
    // Each search resumes 4 past the last <td>. Every <td> counts, nested ones included, so a cell
    // holding a nested table yields its text only up to the first inner </td>.
    for (std::size_t at = table.find("<td>"); at != std::string::npos;
         at = table.find("<td>", at + 4)) {
        std::string cell = Between(table, "<td>", "</td>", at);
        // Heading markup is stripped so that cells compare as plain text.
        for (const char* tag : {"<b>", "</b>", "<center>", "</center>"}) {
            for (std::size_t p; (p = cell.find(tag)) != std::string::npos;) {
                cell.erase(p, std::string(tag).size());
            }
        }
        cells.push_back(cell);
    }
    return cells;
}

TEST_F(ModExportTest, BrowserReadsTheModsAndSystemTablesAsTheListAndVersionsHeldThem) {
    // Runs chromium headless to dump the parsed DOM, so the page is checked as a browser reads it.
    const std::string chromium = FindProgram("chromium");
    ASSERT_FALSE(chromium.empty()) << "the Debian package chromium is needed";
    // Installing dln_hub puts its version line, checked below, into the version list.
    box.InstallPrograms({"dln_hub"});
    WriteRecord(box, {.id = "AMod", .name = "<b>x", .author = "Ann & Bob", .comments = ""});
    WriteRecord(box, {.id = "BMod", .name = "Trailer", .author = "Cy", .comments = "Long"});
    flow.RefreshModList();
    ASSERT_EQ(view.shown.size(), 2u);
    const std::string file = box.root() + "/export/list.html";
    view.export_file = file;
    // No turns down the offer to open the file.
    presenter.answers = {idNo};
    flow.ListSaveExecute();

    std::vector<std::string> args = {"--headless", "--disable-gpu",
                                     "--user-data-dir=" + box.root() + "/chromium", "--dump-dom",
                                     "file://" + file};
    // Chromium will not start as root without --no-sandbox.
    if (::geteuid() == 0) {
        args.insert(args.begin(), "--no-sandbox");
    }
    const RunResult run = RunProgram(chromium, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string dom = run.out;

    // The expected cells follow the rows in the order the view showed them, with an empty
    // description written as -.
    std::vector<std::string> expected = {"#", "Name", "Author", "Identifier", "Description"};
    for (std::size_t i = 0; i < view.shown.size(); ++i) {
        const ModRow& row = view.shown[i];
        for (const std::string& cell : {std::to_string(i + 1), row.name, row.author, row.id,
                                        row.comments.empty() ? std::string("-") : row.comments}) {
            // The browser writes the text's specials back as references.
            expected.push_back(manager::HtmlEscape(cell));
        }
    }
    // The serializer leaves quotes alone; only <, > and & come back escaped.
    const std::string mods = Between(dom, "Installed mods", "System information");
    EXPECT_EQ(Cells(mods), expected) << dom;
    EXPECT_EQ(mods.find("<b>x"), std::string::npos);

    // Every version line must appear as its own escaped paragraph.
    for (const std::string& line : manager::FillVersionList()) {
        EXPECT_NE(dom.find("<p>" + manager::HtmlEscape(line) + "</p>"), std::string::npos) << line;
    }
    EXPECT_NE(dom.find("<p>dln_hub: 1.4.53.143</p>"), std::string::npos);

    const std::vector<std::string> system = Cells(Between(dom, "System information", "</body>"));
    // Three heading/value pairs and the adapters heading make seven cells.
    ASSERT_GE(system.size(), 7u) << dom;
    EXPECT_EQ(system[0], "Operating system");
    EXPECT_EQ(system[1], manager::HtmlEscape(manager::GetOSDescription()));
    EXPECT_EQ(system[2], "Processor");
    // The processor text differs between machines, so only the MHz suffix is checked.
    EXPECT_NE(system[3].find(" MHz"), std::string::npos);
    EXPECT_EQ(system[4], "Memory");
    EXPECT_EQ(system[5], manager::HtmlEscape(manager::GetMemoryDescription()));
    EXPECT_EQ(system[6], "Display adapters");
    std::vector<std::string> adapters;
    manager::GetVideoAdapters(adapters);
    std::vector<std::string> shown_adapters(system.begin() + 7, system.end());
    // The browser moves the bare adapter cells into a row of their own.
    if (!shown_adapters.empty() && shown_adapters.front().find("<table") != std::string::npos) {
        shown_adapters.erase(shown_adapters.begin());
    }
    // Adapter names are escaped the same way as the page's cells before comparing.
    for (std::string& a : adapters) {
        a = manager::HtmlEscape(a);
    }
    EXPECT_EQ(shown_adapters, adapters) << dom;
}

} // namespace
} // namespace dln::test
