#pragma once
// Registry store: the Windows registry kept in files of Wine's registry text
// format ("WINE REGISTRY Version 2"). system.reg holds HKEY_LOCAL_MACHINE,
// user.reg HKEY_CURRENT_USER; HKEY_CLASSES_ROOT is HKLM\Software\Classes.
// Keys and value names match without regard to case. Writes are atomic.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dln::platform {

enum class RootKey { LocalMachine, CurrentUser, ClassesRoot, Users, CurrentConfig };

// Value types as Wine writes them.
enum class RegType : std::uint32_t {
    None = 0,
    String = 1,       // "text"
    ExpandString = 2, // str(2):"text"
    Binary = 3,       // hex:
    Dword = 4,        // dword:
    MultiString = 7,  // str(7): or hex(7):
    Qword = 11,       // hex(b):
};

struct RegValue {
    RegType type = RegType::None;
    std::string text;               // String/ExpandString/MultiString (joined by '\0'), UTF-8
    std::uint32_t dword = 0;        // Dword
    std::vector<std::uint8_t> data; // raw bytes for hex forms
};

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RegistryStore {
public:
    // Folder: $DLN_REGISTRY_DIR, else
    // ${XDG_CONFIG_HOME:-$HOME/.config}/dustline-mod-manager/registry/
    static std::filesystem::path default_folder();
    RegistryStore(); // uses default_folder()
    explicit RegistryStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // Key paths use '\' separators; a leading or trailing '\' is ignored.
    bool key_exists(RootKey root, std::string_view key) const;
    // name "" is the default value ("@" in the file).
    std::optional<RegValue> read(RootKey root, std::string_view key, std::string_view name) const;
    // String forms only (String, ExpandString); nullopt for a missing key, value or other type.
    std::optional<std::string> read_string(RootKey root, std::string_view key,
                                           std::string_view name) const;
    std::optional<std::uint32_t> read_dword(RootKey root, std::string_view key,
                                            std::string_view name) const;
    std::vector<std::string> subkeys(RootKey root, std::string_view key) const;
    std::vector<std::string> value_names(RootKey root, std::string_view key) const;

    // Writers create missing keys; each call rewrites its file atomically.
    // Throw RegistryError when the file cannot be written.
    void write_string(RootKey root, std::string_view key, std::string_view name,
                      std::string_view value);
    void write_dword(RootKey root, std::string_view key, std::string_view name,
                     std::uint32_t value);
    void create_key(RootKey root, std::string_view key);
    bool delete_value(RootKey root, std::string_view key, std::string_view name);
    // Deletes the key and all keys below it.
    bool delete_key(RootKey root, std::string_view key);

private:
    std::filesystem::path folder_;
};

struct ReadHive;

// One registry file read once and then asked several questions, such as the
// system.reg of a Wine prefix that is only looked into. Keys are relative to the
// file's root (HKEY_LOCAL_MACHINE for system.reg). Nothing is ever written.
// The store and this reader share their parse of a file in the process while
// the file is unchanged (size, times and inode).
class RegistryFile {
public:
    // Throws RegistryError naming the file when it cannot be read or does not
    // start with "WINE REGISTRY Version 2".
    explicit RegistryFile(const std::filesystem::path& file);
    ~RegistryFile();
    RegistryFile(RegistryFile&&) noexcept;
    RegistryFile& operator=(RegistryFile&&) noexcept;

    const std::filesystem::path& path() const { return path_; }
    bool key_exists(std::string_view key) const;
    std::optional<RegValue> read(std::string_view key, std::string_view name) const;
    // String forms only, as RegistryStore::read_string.
    std::optional<std::string> read_string(std::string_view key, std::string_view name) const;

private:
    struct State;
    // Parsed at the first question the text may answer; until then the text.
    const ReadHive* hive_for(std::string_view key) const;
    std::filesystem::path path_;
    std::unique_ptr<State> state_;
};

// "HKEY_LOCAL_MACHINE", "HKLM", ... -> RootKey (case-insensitive); nullopt when unknown.
std::optional<RootKey> parse_root_key(std::string_view name);

} // namespace dln::platform
