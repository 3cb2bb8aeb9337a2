// A registry file in Wine's text format, read by the store and by the
// one-file reader, then changed by every writer and read back: a write or a
// delete changes what it names and nothing else.

#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/unicode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dln::fuzz::require;
using dln::platform::RegistryError;
using dln::platform::RegistryFile;
using dln::platform::RegistryStore;
using dln::platform::RegValue;
using dln::platform::RootKey;

constexpr RootKey kMachine = RootKey::LocalMachine;

bool same(const std::optional<RegValue>& a, const std::optional<RegValue>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    return a->type == b->type && a->text == b->text && a->dword == b->dword && a->data == b->data;
}

struct KeyValues {
    std::string key; // path below HKEY_LOCAL_MACHINE, parts joined by '\'
    std::vector<std::pair<std::string, std::optional<RegValue>>> values;
};

// The keys (at most 48, at most 6 deep) and every value in them.
std::vector<KeyValues> snapshot(const RegistryStore& store) {
    std::vector<KeyValues> keys;
    std::vector<std::pair<std::string, int>> pending{{"", 0}};
    while (!pending.empty() && keys.size() < 48) {
        auto [key, depth] = pending.back();
        pending.pop_back();
        KeyValues entry{key, {}};
        for (const std::string& name : store.value_names(kMachine, key)) {
            entry.values.emplace_back(name, store.read(kMachine, key, name));
        }
        keys.push_back(std::move(entry));
        if (depth < 6) {
            for (const std::string& child : store.subkeys(kMachine, key)) {
                pending.emplace_back(key.empty() ? child : key + "\\" + child, depth + 1);
            }
        }
    }
    return keys;
}

// Every value of `before` reads the same now, except the one named (whose key
// and name are skipped) and those in `gone_key` and below.
void require_unchanged(const RegistryStore& store, const std::vector<KeyValues>& before,
                       const std::string& skip_key, const std::string& skip_name,
                       const std::string& gone_key = {}) {
    const std::string gone = dln::platform::fold_case(gone_key);
    for (const KeyValues& key : before) {
        const std::string folded = dln::platform::fold_case(key.key);
        if (!gone.empty() && (folded == gone || folded.starts_with(gone + "\\"))) {
            continue;
        }
        for (const auto& [name, value] : key.values) {
            if (folded == dln::platform::fold_case(skip_key) &&
                dln::platform::fold_case(name) == dln::platform::fold_case(skip_name)) {
                continue;
            }
            require(same(store.read(kMachine, key.key, name), value),
                    "a change of one value leaves every other value as it was");
        }
    }
}

// The one-file reader answers as the store does.
void require_file_agrees(const std::filesystem::path& file, const std::vector<KeyValues>& keys) {
    std::optional<RegistryFile> reader;
    try {
        reader.emplace(file);
    } catch (const RegistryError&) {
        return; // no header: only the store reads it
    }
    // The root's question makes the reader parse the whole text; its quick scan
    // for a key's name (which takes names as Wine writes them) is skipped.
    require(reader->key_exists(""), "the root exists");
    for (const KeyValues& key : keys) {
        require(reader->key_exists(key.key), "the one-file reader finds every key");
        for (const auto& [name, value] : key.values) {
            require(same(reader->read(key.key, name), value),
                    "the one-file reader reads every value as the store does");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = dln::fuzz::sandbox().root + "store/";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "system.reg";
    const std::string text(reinterpret_cast<const char*>(data), size);
    dln::fuzz::put_file(file, text);

    RegistryStore store(folder);
    std::vector<KeyValues> keys = snapshot(store);
    require_file_agrees(file, keys);

    // Changes: only to a registry file (or an empty one); anything else is
    // refused and left as it is.
    const std::string_view first_line = std::string_view(text).substr(0, text.find('\n'));
    const bool registry_text =
        text.empty() ||
        first_line.substr(0, first_line.find_last_not_of(" \t\r") + 1) == "WINE REGISTRY Version 2";
    try {
        store.write_string(kMachine, "Fuzz\\Written", "new", "a \"quoted\" \\ value\t\x01");
        require(registry_text, "only a registry file is written");
    } catch (const RegistryError&) {
        require(!registry_text, "a registry file can be written");
        require(dln::fuzz::read_text(file) == text, "a refused file stays as it was");
        return 0;
    }
    require(store.read_string(kMachine, "fuzz\\WRITTEN", "NEW") == "a \"quoted\" \\ value\t\x01",
            "a written string reads back");
    require_unchanged(store, keys, "Fuzz\\Written", "new");

    int changed = 0;
    for (const KeyValues& key : keys) {
        if (key.values.empty() || changed == 3) {
            continue;
        }
        ++changed;
        std::vector<KeyValues> before = snapshot(store);
        const std::string& first = key.values.front().first;
        store.write_dword(kMachine, key.key, first, 0x12345678);
        require(store.read_dword(kMachine, key.key, first) == 0x12345678u,
                "a written dword reads back");
        require_unchanged(store, before, key.key, first);

        before = snapshot(store);
        const std::string& last = key.values.back().first;
        require(store.delete_value(kMachine, key.key, last), "an existing value is deleted");
        require(!store.read(kMachine, key.key, last), "a deleted value is gone");
        require_unchanged(store, before, key.key, last);
    }
    if (keys.size() > 1) {
        std::vector<KeyValues> before = snapshot(store);
        const std::string gone = keys.back().key;
        require(store.delete_key(kMachine, gone), "an existing key is deleted");
        require(!store.key_exists(kMachine, gone), "a deleted key is gone");
        require_unchanged(store, before, {}, {}, gone);
    }
    require_file_agrees(file, snapshot(store));
    return 0;
}
