#pragma once
// File associations of the settings dialog, the freedesktop way: for each file
// type a MIME type (a package file under the user's data folder's
// "mime/packages/"), a desktop entry under "applications/" that opens it with
// the right program, the MIME database rebuilt, and the entry made the type's
// default application. A double click in a file manager then starts that
// program with the file.

#include <string>
#include <vector>

namespace dln::manager {

// The four association buttons.
enum class AssociationSet { Packages, InstallScripts, PackageConfigs, IdatFiles };

struct FileTypeAssociation {
    std::string extension; // without the dot
    std::string mime_type;
    std::string comment;                // what a file manager calls the type
    std::string sub_class_of;           // empty: none
    std::string icon;                   // an icon theme name; empty: none
    std::string desktop_id;             // the desktop entry's file name
    std::string entry_name;             // the desktop entry's Name
    std::vector<std::string> arguments; // before the file
};

struct Association {
    std::string program; // full path
    bool program_must_exist = false;
    std::vector<FileTypeAssociation> types;
};

// The program and types of a button, with the manager folder of now.
Association AssociationFor(AssociationSet set);

// Writes the MIME types and desktop entries under data_home (ending with '/'),
// rebuilds the MIME database and makes each entry its type's default. Throws
// std::runtime_error when a file cannot be written or a tool fails.
void RegisterAssociation(const Association& association, const std::string& data_home);

} // namespace dln::manager
