#include "modscript/script_files.h"

#include "platform/files.h"
#include "platform/paths.h"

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

pascal::FileAccess ScriptFileAccess() {
    pascal::FileAccess access;
    access.read = [](const std::string& path) {
        return platform::read_file(platform::resolve_path(path));
    };
    access.write = [](const std::string& path, const std::string& data) {
        const std::string file = platform::resolve_path(path);
        platform::write_file_atomic(file, data);
        platform::note_path_created(file);
    };
    access.open = [](const std::string& path, pascal::OpenMode mode) {
        using Mode = platform::OpenFile::Mode;
        static constexpr Mode kModes[] = {Mode::Create, Mode::Read, Mode::Write, Mode::ReadWrite};
        const std::string file = platform::resolve_path(path);
        auto handle = std::make_unique<StreamFile>(file, kModes[static_cast<int>(mode)]);
        if (mode == pascal::OpenMode::Create) {
            platform::note_path_created(file);
        }
        return std::unique_ptr<pascal::FileHandle>(std::move(handle));
    };
    return access;
}

} // namespace dln::modscript
