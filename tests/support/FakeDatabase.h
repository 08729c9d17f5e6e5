#pragma once
// The bytes of a database file as far as a copy checks them: a header page (type 1, the page size, the
// on-disk structure version with the engine's flag) followed by `pages` - 1 further pages, with `tag`
// written after the header so that copies of different databases differ. `cut` bytes are left off the end
// (a partial copy).

#include <cstdint>
#include <string>

namespace morvik::test {

inline std::string fakeDatabase(const std::string& tag, unsigned pages = 2, std::uint16_t pageSize = 4096,
                                std::size_t cut = 0) {
    std::string bytes(static_cast<std::size_t>(pages) * pageSize, '\0');
    bytes[0] = 1;
    bytes[16] = static_cast<char>(pageSize & 0xff);
    bytes[17] = static_cast<char>(pageSize >> 8);
    bytes[18] = 12;
    bytes[19] = static_cast<char>(0x80);
    bytes.replace(64, tag.size(), tag);
    bytes.resize(bytes.size() - cut);
    return bytes;
}

} // namespace morvik::test
