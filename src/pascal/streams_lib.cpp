// TStream and its descendants: memory and string streams held in the object,
// file streams reading and writing the file through the host's FileAccess
// (every Write goes straight to the file; nothing is kept back until Free).

#include "pascal/library.h"
#include "pascal/machine.h"
#include "pascal/streams.h"
#include "pascal/types.h"

#include <algorithm>
#include <iterator>

namespace dln::pascal {

namespace {

// Raised wherever a stream would grow, or hand back more bytes than the machine's string limit
// allows, so every such case surfaces as the same out-of-memory script error.
[[noreturn]] void too_large() {
    throw ScriptError(ErrorType::erOutOfMemory, "Out of memory: stream too large");
}

// Rejects a stream end below zero or above limits.max_string; the cast to unsigned happens only
// after the negative case is out. Example: with max_string 1000, an end of 1000 passes and 1001
// throws.
void check_room(std::int64_t end, const Limits& limits) {
    if (end < 0 || static_cast<std::uint64_t>(end) > limits.max_string) {
        too_large();
    }
}

// The bytes of a TMemoryStream (and TStringStream) live in data; position comes from Stream and
// may lie past data's end after a Seek.
class MemoryStream : public Stream {
public:
    std::string data;

    std::int64_t size() override { return static_cast<std::int64_t>(data.size()); }
    // Growing pads with zero bytes; shrinking below the position pulls the position back to the
    // new end, e.g. size 10 at position 8 resized to 5 leaves position 5.
    void resize(std::int64_t n, const Limits& limits) override {
        check_room(n, limits);
        data.resize(static_cast<std::size_t>(n), '\0');
        position = std::min(position, n);
    }

protected:
    // Stream::read calls this only with pos below data.size(), so substr never sees a start past
    // the end.
    std::string read_at(std::int64_t pos, std::size_t count) override {
        return data.substr(static_cast<std::size_t>(pos), count);
    }
    // A write may start past the end: with 4 bytes held and pos 10, writing 2 bytes gives end 12,
    // bytes 4..9 become zero and the new bytes land at 10 and 11.
    void write_at(std::int64_t pos, std::string_view bytes, const Limits& limits) override {
        std::int64_t end = pos + static_cast<std::int64_t>(bytes.size());
        check_room(end, limits);
        if (static_cast<std::size_t>(end) > data.size()) {
            data.resize(static_cast<std::size_t>(end), '\0');
        }
        data.replace(static_cast<std::size_t>(pos), bytes.size(), bytes);
    }
};

// Every size, read and write goes straight to the host's file handle; readable and writable come
// from the open mode in open_file, and a stream that was never opened fails on any access through
// handle().
class FileStream : public Stream {
public:
    std::unique_ptr<FileHandle> file;
    std::string name;
    bool readable = false, writable = false;

    std::int64_t size() override { return handle().size(); }
    // Truncating or extending counts as a write, so it needs a writable stream; the position is
    // clipped as in MemoryStream.
    void resize(std::int64_t n, const Limits&) override {
        if (!writable) {
            throw ScriptError(ErrorType::erException, "Stream write error");
        }
        handle().resize(n);
        position = std::min(position, n);
    }

protected:
    // The handle may return fewer bytes than asked; Stream::read advances the position only by
    // what came back.
    std::string read_at(std::int64_t pos, std::size_t count) override {
        if (!readable) {
            throw ScriptError(ErrorType::erException, "Stream read error");
        }
        return handle().read(pos, count);
    }
    void write_at(std::int64_t pos, std::string_view bytes, const Limits&) override {
        if (!writable) {
            throw ScriptError(ErrorType::erException, "Stream write error");
        }
        handle().write(pos, bytes);
    }

private:
    // file stays null until Create has opened one.
    FileHandle& handle() {
        if (!file) {
            throw ScriptError(ErrorType::erException, "The file stream has no file");
        }
        return *file;
    }
};

// The object a method was called on, which every TStream method needs; a self that is no stream is
// reported as a script error.
Stream& stream_of(Call& c) {
    auto* s = dynamic_cast<Stream*>(c.self());
    if (!s) {
        throw ScriptError(ErrorType::erNullPointerException, "Object is no stream");
    }
    return *s;
}

// Same for the methods that touch data directly, which only memory and string streams have.
MemoryStream& memory_of(Call& c) {
    auto* s = dynamic_cast<MemoryStream*>(c.self());
    if (!s) {
        throw ScriptError(ErrorType::erNullPointerException, "Object is no memory stream");
    }
    return *s;
}

const Limits& limits_of(Call& c) {
    return c.machine().limits;
}

// A position may pass the end of a stream but never go below zero; the message names the rejected
// value.
std::int64_t checked_position(std::int64_t pos) {
    if (pos < 0) {
        throw ScriptError(ErrorType::erException,
                          "Invalid stream position (" + std::to_string(pos) + ")");
    }
    return pos;
}

// File modes: fmCreate, or an access mode (fmOpenRead, fmOpenWrite,
// fmOpenReadWrite) combined with a sharing mode. Linux has no sharing modes:
// those bits are accepted and ignored.
constexpr std::int64_t fmCreate = 0xFF00;
constexpr std::int64_t fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2;

// Maps a mode word onto the host's OpenMode, opens the file through FileAccess, and records the
// name and the access the mode grants.
void open_file(Call& c, FileStream& fs, const std::string& name, std::int64_t mode) {
    const FileAccess& access = file_access(c);
    if (!access.open) {
        throw ScriptError(ErrorType::erException, "File access is not available");
    }
    OpenMode how;
    // All eight fmCreate bits must be set, and sharing bits beside them still count as create:
    // 0xFF10 (fmCreate with fmShareExclusive) opens as Create.
    bool create = (mode & fmCreate) == fmCreate;
    if (create) {
        how = OpenMode::Create;
    } else if ((mode & 3) == fmOpenRead) {
        how = OpenMode::Read;
    } else if ((mode & 3) == fmOpenWrite) {
        how = OpenMode::Write;
    } else if ((mode & 3) == fmOpenReadWrite) {
        how = OpenMode::ReadWrite;
    } else {
        throw ScriptError(ErrorType::erException,
                          "Invalid file mode " + std::to_string(mode) + " for \"" + name + "\"");
    }
    // A host open can fail by throwing or by returning null; both become a script error naming the
    // file and saying whether it was being created or opened.
    try {
        fs.file = access.open(name, how);
    } catch (const std::exception& e) {
        throw ScriptError(ErrorType::erException, std::string("Unable to ") +
                                                      (create ? "create" : "open") + " file \"" +
                                                      name + "\": " + e.what());
    }
    if (!fs.file) {
        throw ScriptError(ErrorType::erException, std::string("Unable to ") +
                                                      (create ? "create" : "open") + " file \"" +
                                                      name + "\"");
    }
    fs.name = name;
    // Create grants both reading and writing, Read only reading, Write only writing, ReadWrite
    // both.
    fs.readable = how != OpenMode::Write;
    fs.writable = how != OpenMode::Read;
}

} // namespace

// Returns at most count bytes from the position, and nothing when count is zero or negative or the
// position is at or past the end. Example: size 10, position 7, count 5 gives n 3.
std::string Stream::read(std::int64_t count, const Limits& limits) {
    std::int64_t available = size() - position;
    if (count <= 0 || available <= 0) {
        return {};
    }
    std::int64_t n = std::min(count, available);
    // Bounds the string handed to the script even when the stream itself is larger.
    check_room(n, limits);
    std::string bytes = read_at(position, static_cast<std::size_t>(n));
    position += static_cast<std::int64_t>(bytes.size());
    return bytes;
}

// An empty write returns 0 before reaching write_at, so it neither pads a memory stream up to a
// position past its end nor fails on a read-only file stream.
std::int64_t Stream::write(std::string_view data, const Limits& limits) {
    if (data.empty()) {
        return 0;
    }
    write_at(position, data, limits);
    position += static_cast<std::int64_t>(data.size());
    return static_cast<std::int64_t>(data.size());
}

// Resolves a TStream argument of a method; the error tells a freed object, whose reference is
// still present, from a nil one.
Stream& stream_arg(Call& c, int i) {
    auto* s = dynamic_cast<Stream*>(c.object(i));
    if (!s) {
        throw ScriptError(ErrorType::erNullPointerException,
                          c.object_ref(i) ? "Object used after Free" : "Nil object");
    }
    return *s;
}

void register_stream_classes(Engine& e) {
    const std::pair<const char*, std::int64_t> constants[] = {
        {"fmCreate", fmCreate},
        {"fmOpenRead", fmOpenRead},
        {"fmOpenWrite", fmOpenWrite},
        {"fmOpenReadWrite", fmOpenReadWrite},
        {"fmShareCompat", 0x00},
        {"fmShareExclusive", 0x10},
        {"fmShareDenyWrite", 0x20},
        {"fmShareDenyRead", 0x30},
        {"fmShareDenyNone", 0x40},
        {"soFromBeginning", 0},
        {"soFromCurrent", 1},
        {"soFromEnd", 2},
        {"soBeginning", 0},
        {"soCurrent", 1},
        {"soEnd", 2},
    };
    // Every mode and origin constant is registered with type Word, the type that Create's Mode and
    // Seek's Origin take.
    for (const auto& [name, value] : constants) {
        e.add_constant(name, value, "Word");
    }

    e.add_class("TStream", "TObject")
        .method("function Read(var Buffer: string; Count: Longint): Longint;",
                [](Call& c) {
                    // The result is the length actually read, which may be less than Count; the
                    // var Buffer (argument 0) receives the bytes.
                    std::string bytes = stream_of(c).read(c.integer(1), limits_of(c));
                    c.result_integer(static_cast<std::int64_t>(bytes.size()));
                    c.set_string(0, std::move(bytes));
                })
        .method("function Write(const Buffer: string; Count: Longint): Longint;",
                [](Call& c) {
                    std::string_view buf = c.string(0);
                    // Count is clamped to the buffer: 'abc' with Count 10 writes 3 bytes, and with
                    // Count -1 writes none.
                    std::size_t n = static_cast<std::size_t>(
                        std::clamp<std::int64_t>(c.integer(1), 0, std::ssize(buf)));
                    c.result_integer(stream_of(c).write(buf.substr(0, n), limits_of(c)));
                })
        .method("procedure ReadBuffer(var Buffer: string; Count: Longint);",
                [](Call& c) {
                    std::string bytes = stream_of(c).read(c.integer(1), limits_of(c));
                    // Unlike Read, a short read is an error, and Buffer keeps its old value
                    // because the bytes are stored only after this check.
                    if (std::ssize(bytes) < c.integer(1)) {
                        throw ScriptError(ErrorType::erException, "Stream read error");
                    }
                    c.set_string(0, std::move(bytes));
                })
        .method("procedure WriteBuffer(const Buffer: string; Count: Longint);",
                [](Call& c) {
                    std::string_view buf = c.string(0);
                    // Count must not exceed the buffer's length; a negative Count writes nothing.
                    if (c.integer(1) > std::ssize(buf)) {
                        throw ScriptError(ErrorType::erException, "Stream write error");
                    }
                    stream_of(c).write(buf.substr(0, static_cast<std::size_t>(
                                                         std::max<std::int64_t>(c.integer(1), 0))),
                                       limits_of(c));
                })
        .method("function Seek(Offset: Int64; Origin: Word): Int64;",
                [](Call& c) {
                    Stream& s = stream_of(c);
                    std::int64_t base;
                    // Origins 0, 1 and 2 are the values of soFromBeginning/soBeginning,
                    // soFromCurrent/soCurrent and soFromEnd/soEnd registered above.
                    switch (c.integer(1)) {
                    case 0:
                        base = 0;
                        break;
                    case 1:
                        base = s.position;
                        break;
                    case 2:
                        base = s.size();
                        break;
                    default:
                        throw ScriptError(ErrorType::erException,
                                          "Invalid seek origin " + std::to_string(c.integer(1)));
                    }
                    // Tested before adding, so that base + offset cannot overflow; a negative
                    // offset cannot overflow because base is never negative, and a result below
                    // zero is rejected by checked_position. Example: size 100, Seek(-10,
                    // soFromEnd) gives 90.
                    if ((c.integer(0) > 0 && base > INT64_MAX - c.integer(0))) {
                        throw ScriptError(ErrorType::erException, "Invalid stream position");
                    }
                    s.position = checked_position(base + c.integer(0));
                    c.result_integer(s.position);
                })
        .method("function CopyFrom(Source: TStream; Count: Int64): Int64;",
                [](Call& c) {
                    Stream& to = stream_of(c);
                    Stream& from = stream_arg(c, 0);
                    std::int64_t count = c.integer(1);
                    if (count <= 0) { // everything, from the start
                        from.position = 0;
                        count = from.size();
                    }
                    std::int64_t done = 0;
                    // Copies in pieces of at most 64 KiB, so Count 150000 goes as 65536, 65536 and
                    // 18928 bytes; each piece also passes check_room inside read.
                    while (done < count) {
                        std::string chunk = from.read(
                            std::min<std::int64_t>(count - done, 64 * 1024), limits_of(c));
                        // The source ran out before count bytes; what was already copied stays
                        // written to this stream.
                        if (chunk.empty()) {
                            throw ScriptError(ErrorType::erException, "Stream read error");
                        }
                        done += to.write(chunk, limits_of(c));
                    }
                    c.result_integer(done);
                })
        .property(
            "Position: Int64", [](Call& c) { c.result_integer(stream_of(c).position); },
            [](Call& c) { stream_of(c).position = checked_position(c.integer(0)); })
        .property(
            "Size: Int64", [](Call& c) { c.result_integer(stream_of(c).size()); },
            [](Call& c) { stream_of(c).resize(checked_position(c.integer(0)), limits_of(c)); });

    // TMemoryStream and, through inheritance, TStringStream get a MemoryStream as native state;
    // the memory-only methods reach it through memory_of.
    e.add_class("TMemoryStream", "TStream")
        .factory([] { return std::make_unique<MemoryStream>(); })
        .method("procedure Clear;",
                [](Call& c) {
                    MemoryStream& m = memory_of(c);
                    m.data.clear();
                    m.position = 0;
                })
        .method("procedure LoadFromFile(const FileName: string);",
                [](Call& c) {
                    MemoryStream& m = memory_of(c);
                    // The whole file is read through the host; no value means it could not be
                    // read, and the stream keeps its old contents.
                    auto bytes = file_access(c).read(std::string(c.string(0)));
                    if (!bytes) {
                        throw ScriptError(ErrorType::erException,
                                          "Cannot open file \"" + std::string(c.string(0)) + "\"");
                    }
                    // Checked before the data is replaced, so a file over the string limit leaves
                    // the stream unchanged.
                    check_room(std::ssize(*bytes), limits_of(c));
                    m.data = std::move(*bytes);
                    m.position = 0;
                })
        .method("procedure SaveToFile(const FileName: string);",
                [](Call& c) { file_access(c).write(std::string(c.string(0)), memory_of(c).data); })
        .method("procedure LoadFromStream(Stream: TStream);",
                [](Call& c) {
                    MemoryStream& m = memory_of(c);
                    Stream& from = stream_arg(c, 0);
                    // The source is rewound and read to its end, and the result replaces this
                    // stream's contents; the source's position then stands after the bytes read.
                    from.position = 0;
                    std::string bytes = from.read(from.size(), limits_of(c));
                    m.data = std::move(bytes);
                    m.position = 0;
                })
        .method("procedure SaveToStream(Stream: TStream);", [](Call& c) {
            MemoryStream& m = memory_of(c);
            // Writes all of data at the target's current position; this stream's own position
            // plays no part and stays unchanged.
            stream_arg(c, 0).write(m.data, limits_of(c));
        });

    e.add_class("TStringStream", "TMemoryStream")
        .method("constructor Create(const AString: string);",
                [](Call& c) { memory_of(c).data = std::string(c.string(0)); })
        .method("function ReadString(Count: Longint): string;",
                [](Call& c) { c.result_string(stream_of(c).read(c.integer(0), limits_of(c))); })
        .method("procedure WriteString(const AString: string);",
                [](Call& c) { stream_of(c).write(c.string(0), limits_of(c)); })
        .property("DataString: string", [](Call& c) { c.result_string(memory_of(c).data); });

    // The factory makes an unopened FileStream; Create then opens the file, and until it does
    // every access fails in handle().
    e.add_class("TFileStream", "TStream")
        .factory([] { return std::make_unique<FileStream>(); })
        .method("constructor Create(const FileName: string; Mode: Word);",
                [](Call& c) {
                    // Create may run on an object of another class, and only a FileStream can hold
                    // a file.
                    auto* fs = dynamic_cast<FileStream*>(c.self());
                    if (!fs) {
                        throw ScriptError(ErrorType::erNullPointerException,
                                          "Object is no file stream");
                    }
                    open_file(c, *fs, std::string(c.string(0)), c.integer(1));
                })
        .property("FileName: string", [](Call& c) {
            // Gives an empty string rather than an error when self is no file stream, and
            // otherwise the name stored once Create has opened the file.
            auto* fs = dynamic_cast<FileStream*>(c.self());
            c.result_string(fs ? fs->name : std::string());
        });
}

} // namespace dln::pascal
