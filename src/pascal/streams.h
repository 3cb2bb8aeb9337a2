#pragma once
// The native side of TStream and its descendants, shared with TStrings'
// LoadFromStream and SaveToStream.
//
// A script's buffers are strings (byte strings, any byte allowed):
// Read(var Buffer, Count) makes Buffer exactly the bytes read, so its length
// is the count returned; Write(const Buffer, Count) writes the first Count
// bytes of Buffer, never more than Buffer holds.

#include "pascal/engine.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dln::pascal {

class Stream : public HostObject {
public:
    std::int64_t position = 0; // never negative; may lie past the end

    virtual std::int64_t size() = 0;
    // Cuts or extends (with zero bytes); the position stays within the size.
    virtual void resize(std::int64_t size, const Limits& limits) = 0;

    // Up to count bytes from the position, which moves past them.
    std::string read(std::int64_t count, const Limits& limits);
    // Writes data at the position, which moves past it; answers its length.
    std::int64_t write(std::string_view data, const Limits& limits);

protected:
    virtual std::string read_at(std::int64_t pos, std::size_t count) = 0;
    virtual void write_at(std::int64_t pos, std::string_view data, const Limits& limits) = 0;
};

// Argument i of a call as a stream: nil or a freed object is a script error.
Stream& stream_arg(Call& c, int i);

// TStream, TMemoryStream, TStringStream, TFileStream and their constants.
void register_stream_classes(Engine& e);

} // namespace dln::pascal
