/*
 * Gives scripts file access and sends every change they make through one gate. ScriptWrites first
 * asks the WritePolicy, then tells the Journal, before each replace, in-place stream write, folder
 * creation or tree removal; Allow only asks the policy. ScriptFileAccess fills the engine's
 * FileAccess callbacks. Reads and kind queries just resolve the path. Whole-file writes pass
 * BeforeReplace and are then written atomically. Stream opens other than Read pass
 * BeforeStreamWrite before a StreamFile wraps a platform::OpenFile. The callbacks hold the
 * ScriptWrites by raw pointer, so it must outlive them.
 */
#include "modscript/script_files.h"

#include "modscript/journal.h"
#include "modscript/script_permissions.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <filesystem>
#include <memory>

namespace dln::modscript {

namespace {

// A script's file stream on a file of ours.
class StreamFile : public pascal::FileHandle {
public:
    StreamFile(const std::string& file, platform::OpenFile::Mode mode) : file_(file, mode) {}
    std::string read(std::int64_t offset, std::size_t count) override {
        return file_.read_at(offset, count);
    }
    void write(std::int64_t offset, std::string_view data) override {
        file_.write_at(offset, data);
    }
    std::int64_t size() override { return file_.size(); }
    void resize(std::int64_t size) override { file_.resize(size); }

private:
    platform::OpenFile file_;
};

} // namespace

void ScriptWrites::BeforeReplace(const std::string& file) {
    if (policy_ != nullptr) {
        policy_->Check(file, WriteKind::File);
    }
    if (journal_ != nullptr) {
        journal_->BeforeReplace(file);
    }
}

void ScriptWrites::BeforeStreamWrite(const std::string& file) {
    if (policy_ != nullptr) {
        // Unlike the other checks this passes true as the third argument, setting an in-place
        // stream write apart from a replace for the policy.
        policy_->Check(file, WriteKind::File, true);
    }
    if (journal_ != nullptr) {
        // Streams write in place: an existing file's bytes are copied first.
        std::error_code ec;
        // An existing file is journaled as an in-place write so its current bytes can be put back;
        // a new one as a replace, which covers creation. An error while checking counts as not
        // existing.
        if (std::filesystem::exists(file, ec)) {
            journal_->BeforeInPlaceWrite(file);
        } else {
            journal_->BeforeReplace(file);
        }
    }
}

void ScriptWrites::BeforeCreateFolder(const std::string& folder) {
    if (policy_ != nullptr) {
        policy_->Check(folder, WriteKind::Folder);
    }
    if (journal_ != nullptr) {
        journal_->BeforeCreateFolder(folder);
    }
}

void ScriptWrites::BeforeRemoveTree(const std::string& folder) {
    if (policy_ != nullptr) {
        policy_->Check(folder, WriteKind::Tree);
    }
    if (journal_ != nullptr) {
        journal_->BeforeRemoveTree(folder);
    }
}

void ScriptWrites::Allow(const std::string& file) {
    if (policy_ != nullptr) {
        policy_->Check(file, WriteKind::File);
    }
}

pascal::FileAccess ScriptFileAccess(ScriptWrites* writes) {
    pascal::FileAccess access;
    access.read = [](const std::string& path) {
        return platform::read_file(platform::resolve_path(path));
    };
    // A null writes skips both policy and journal, as kit_script needs.
    access.write = [writes](const std::string& path, const std::string& data) {
        const std::string file = platform::resolve_path(path);
        if (writes != nullptr) {
            writes->BeforeReplace(file);
        }
        platform::write_file_atomic(file, data);
        platform::note_path_created(file);
    };
    access.open = [writes](const std::string& path, pascal::OpenMode mode) {
        using Mode = platform::OpenFile::Mode;
        // Indexed by the pascal::OpenMode value, so the order must match that enum:
        // OpenMode::Write, value 2, picks Mode::Write.
        static constexpr Mode kModes[] = {Mode::Create, Mode::Read, Mode::Write, Mode::ReadWrite};
        const std::string file = platform::resolve_path(path);
        // Read-only opens bypass the gate entirely.
        if (writes != nullptr && mode != pascal::OpenMode::Read) {
            writes->BeforeStreamWrite(file);
        }
        auto handle = std::make_unique<StreamFile>(file, kModes[static_cast<int>(mode)]);
        // Only Create records a created path; opening an existing file for Write or ReadWrite
        // records nothing.
        if (mode == pascal::OpenMode::Create) {
            platform::note_path_created(file);
        }
        return std::unique_ptr<pascal::FileHandle>(std::move(handle));
    };
    access.kind = [](const std::string& path) {
        std::error_code ec;
        auto st = std::filesystem::status(platform::resolve_path(path), ec);
        // Any status error answers None; otherwise anything neither a folder nor a regular file
        // also answers None.
        if (ec) {
            return pascal::PathKind::None;
        }
        return std::filesystem::is_directory(st)      ? pascal::PathKind::Folder
               : std::filesystem::is_regular_file(st) ? pascal::PathKind::File
                                                      : pascal::PathKind::None;
    };
    return access;
}

} // namespace dln::modscript
