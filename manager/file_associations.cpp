/*
 * Builds and registers file associations. AssociationFor gives the program and file types for a
 * settings button. RegisterAssociation writes a shared-mime-info package and a hidden desktop
 * entry for each type under the data folder, then runs the desktop tools. MimePackage and
 * DesktopEntry produce those two texts, each putting the type's fields through escaping. All files
 * are written before any tool runs, because the tools read them.
 */
#include "manager/file_associations.h"

#include "common/environment.h"
#include "common/language.h"
#include "manager/desktop_entry.h"
#include "manager/mod_export.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace dln::manager {

namespace fs = std::filesystem;

namespace {

// An editor of the "utils/" folder; its path is looked up without regard to
// letter case, as the Windows folder it comes from was.
std::string UtilityProgram(const std::string& relative) {
    return platform::resolve_path(GetDLN_SMPath() + "utils/" + relative + kExeSuffix);
}

// The sub-class-of and icon elements are written only when their fields are not empty. The glob is
// always "*." plus the extension, so the extension "is" matches a file such as setup.is.
std::string MimePackage(const FileTypeAssociation& type) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        HtmlEscape(type.mime_type) + "\">\n    <comment>" + HtmlEscape(type.comment) +
        "</comment>\n";
    if (!type.sub_class_of.empty()) {
        xml += "    <sub-class-of type=\"" + HtmlEscape(type.sub_class_of) + "\"/>\n";
    }
    if (!type.icon.empty()) {
        xml += "    <icon name=\"" + HtmlEscape(type.icon) + "\"/>\n";
    }
    xml += "    <glob pattern=\"*." + HtmlEscape(type.extension) +
           "\"/>\n  </mime-type>\n</mime-info>\n";
    return xml;
}

// The Exec line ends with the %f field code, which the desktop replaces with the opened file.
// ExecArgument doubles every '%' in the program and arguments, so this is the only field code
// left. NoDisplay keeps the entry out of menus, but it can still serve as a handler for its MIME
// type.
std::string DesktopEntry(const std::string& program, const FileTypeAssociation& type) {
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + DesktopValue(type.entry_name) +
           "\nExec=" + DesktopValue(ExecLine(program, type.arguments, "%f")) +
           "\nPath=" + DesktopValue(fs::path(program).parent_path().string()) +
           "\nMimeType=" + type.mime_type + ";\nNoDisplay=true\nTerminal=false\n";
}

// Runs a desktop tool and throws when it is missing or fails.
void RunDesktopTool(const std::string& name, const std::vector<std::string>& arguments) {
    // A missing tool throws before anything is run. The status check treats nullopt the same as a
    // nonzero exit, because an empty optional compares unequal to 0.
    const std::optional<std::string> program = platform::locate_program(name);
    if (!program) {
        throw std::runtime_error(name + " is not installed");
    }
    const std::optional<int> status = platform::run_for_status(*program, arguments);
    if (status != 0) {
        throw std::runtime_error(name + " failed");
    }
}

} // namespace

// Each case builds its program path from the manager folder at the moment of the call. Packages
// registers two types with the relay, one with /i and one with /u before the file, and does not
// require the program to exist. The other three cases open a single type with an editor from
// utils.
Association AssociationFor(AssociationSet set) {
    switch (set) {
    case AssociationSet::Packages:
        // The shell bridge is not checked: the manager ships it beside itself.
        return {ProgramPath(kRelayProgram),
                false,
                {{"dlnmi",
                  "application/x-dustline-mod",
                  GetMessageString(92),
                  "application/x-7z-compressed",
                  "dln_hub",
                  "dustline-kit-relay-install.desktop",
                  GetLocalString("modoperation", 5),
                  {"/i"}},
                 {"uncnf",
                  "application/x-dustline-installed-mod",
                  GetMessageString(93),
                  "",
                  "dln_hub",
                  "dustline-kit-relay-uninstall.desktop",
                  GetLocalString("main", 3),
                  {"/u"}}}};
    case AssociationSet::InstallScripts:
        return {UtilityProgram("quill_pad/quill_pad"),
                true,
                {{"is",
                  "text/x-dustline-install-script",
                  GetMessageString(94),
                  "text/plain",
                  "",
                  "dustline-quill-pad.desktop",
                  "Quill Pad",
                  {}}}};
    case AssociationSet::PackageConfigs:
        return {UtilityProgram("SpecWriter/spw"),
                true,
                {{"spcnf",
                  "application/x-dustline-package-config",
                  GetMessageString(95),
                  "",
                  "",
                  "dustline-specwriter.desktop",
                  "SpecWriter",
                  {}}}};
    case AssociationSet::IdatFiles:
        return {UtilityProgram("InfoPacker/InfoPacker"),
                true,
                {{"idat",
                  "application/x-dustline-idat",
                  GetMessageString(96),
                  "",
                  "",
                  "dustline-infopacker.desktop",
                  "InfoPacker",
                  {}}}};
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer,
    // because every listed case returns.
    throw std::logic_error("unknown association");
}

void RegisterAssociation(const Association& association, const std::string& data_home) {
    const fs::path home(data_home);
    // Existing folders are not an error. A failure throws std::filesystem::filesystem_error, which
    // derives from std::runtime_error, as the header promises.
    fs::create_directories(home / "mime/packages");
    fs::create_directories(home / "applications");
    for (const FileTypeAssociation& type : association.types) {
        // Example: the extension "spcnf" gives mime/packages/dustline-spcnf.xml, and its entry
        // goes to applications/dustline-specwriter.desktop.
        platform::write_file_atomic(
            home / "mime/packages" / ("dustline-" + type.extension + ".xml"), MimePackage(type));
        platform::write_file_atomic(home / "applications" / type.desktop_id,
                                    DesktopEntry(association.program, type));
    }
    // The database is rebuilt once, after every package is written, so one run picks up all the
    // types. A failure here throws before any default is set.
    RunDesktopTool("update-mime-database", {(home / "mime").string()});
    // The "open with" cache of desktops; a desktop without the tool reads the entries.
    if (const std::optional<std::string> tool =
            platform::locate_program("update-desktop-database")) {
        // The exit status is ignored, so a failed cache update does not stop the defaults from
        // being set below.
        platform::run_for_status(*tool, {(home / "applications").string()});
    }
    for (const FileTypeAssociation& type : association.types) {
        // Runs once per type, so each extension gets its own entry. For Packages, .dlnmi and
        // .uncnf each map to their own relay entry.
        RunDesktopTool("xdg-mime", {"default", type.desktop_id, type.mime_type});
    }
}

} // namespace dln::manager
