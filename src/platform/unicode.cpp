/*
 * Converts text between UTF-8 and UTF-16 and folds letter case for case-insensitive comparison.
 * Both conversions share one decoder, decode_utf8, which turns one UTF-8 sequence into a code
 * point, and one encoder, append_utf8, which writes a code point back as UTF-8. Nothing throws on
 * bad input: the conversions substitute U+FFFD, while fold_case copies undecodable bytes through
 * unchanged. Folding maps one code point to one code point, so fold_case decodes, folds and
 * re-encodes each sequence in turn.
 */
#include "platform/unicode.h"

namespace dln::platform {

namespace {

// Substituted for each byte that does not start a valid UTF-8 sequence and for each unpaired
// UTF-16 surrogate.
constexpr char32_t replacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos]; returns its length, 0 when invalid.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& out) {
    // Bytes are read as unsigned so that comparisons with 0x80 and the bit masks work where char
    // is signed.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // The lead byte gives the sequence length and its payload bits; for example 0xC3 0xA9 starts
    // with value 0x03, and the loop below makes (0x03 << 6) | 0x29 = 0xE9.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        value = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        value = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        value = b0 & 0x07;
        minimum = 0x10000;
    } else {
        // Continuation bytes (0x80..0xBF) and the lead bytes 0xF8..0xFF cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so the loop never reads past the end.
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 decodes to 0, below the minimum 0x80), values above
    // U+10FFFF and surrogate code points.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    out = value;
    return length;
}

// Expects a code point no larger than U+10FFFF and not a surrogate, which every caller ensures
// before calling.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // No input needs more UTF-16 units than it has UTF-8 bytes, so this reservation is enough.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c;
        std::size_t length = decode_utf8(text, pos, c);
        // Only one byte is consumed, so a bad or truncated sequence gives one U+FFFD per byte and
        // decoding resumes at the next byte.
        if (length == 0) {
            c = replacement;
            length = 1;
        }
        pos += length;
        // Example: U+1F600 minus 0x10000 is 0xF600, giving the pair 0xD800 + 0x3D = 0xD83D and
        // 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses the pairing: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600;
            // the low unit is consumed.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacement;
        }
        append_utf8(out, c);
    }
    return out;
}

char32_t fold_code_point(char32_t c) {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    // Latin-1 capitals (except U+00D7), Greek capitals (except U+03A2) and Cyrillic U+0410..U+042F
    // lie 32 below their small letters.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 32;
    }
    if (c >= 0x400 && c <= 0x40F) {
        // U+0400..U+040F fold to U+0450..U+045F.
        return c + 80;
    }
    // Latin Extended-A pairs upper/lower case as even/odd, except around U+0130..U+0149
    // and U+0178..U+017E where the pairing shifts by one.
    if (c >= 0x100 && c <= 0x12F) {
        // Capitals are even here, so setting the low bit maps U+0100 to U+0101 and leaves small
        // letters unchanged.
        return c | 1;
    }
    if (c >= 0x132 && c <= 0x137) {
        return c | 1;
    }
    if (c >= 0x139 && c <= 0x148) {
        // Here the capitals are odd: U+0139 becomes U+013A.
        return (c & 1) ? c + 1 : c;
    }
    if (c >= 0x14A && c <= 0x177) {
        return c | 1;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if (c >= 0x179 && c <= 0x17E) {
        return (c & 1) ? c + 1 : c;
    }
    // Cyrillic additions paired even/odd.
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        return c | 1;
    }
    return c;
}

std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char byte = text[pos];
        if (static_cast<unsigned char>(byte) < 0x80) {
            out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 32) : byte;
            ++pos;
            continue;
        }
        char32_t c;
        std::size_t length = decode_utf8(text, pos, c);
        if (length == 0) {
            out += text[pos];
            ++pos;
            continue;
        }
        append_utf8(out, fold_code_point(c));
        pos += length;
    }
    return out;
}

} // namespace dln::platform
