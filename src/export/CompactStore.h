#pragma once
// Compact storage for the millions of small texts of a large export: a vector that grows by fixed chunks
// (nothing is copied when it grows, an index stays valid) and a pool of texts named by 32-bit positions.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace morvik {

// Storage that grows by fixed chunks: nothing is copied when it grows, and an index stays valid.
template <class T, unsigned Shift = 16> class ChunkedVector {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << Shift;
    std::size_t size() const { return size_; }
    void push_back(const T& value) {
        if ((size_ >> Shift) == chunks_.size()) chunks_.emplace_back(new T[kChunk]);
        chunks_[size_ >> Shift][size_ & (kChunk - 1)] = value;
        ++size_;
    }
    T& operator[](std::size_t i) { return chunks_[i >> Shift][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> Shift][i & (kChunk - 1)]; }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

// Texts kept one after another in chunks (growing up to 64 KiB), each as its length (7-bit groups) and its
// bytes. A text is named by its position: chunk number * 2^16 + offset; 0 is no text. A text longer than a
// chunk gets a chunk of its own. Chunks this small come from the ordinary heap, which reuses the memory of
// pools freed before.
class TextPool {
public:
    static constexpr std::uint32_t kChunkBits = 16;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

    TextPool() { clear(); }
    void clear() {
        chunks_.clear();
        chunkSizes_.clear();
        nextSize_ = 4096;
        newChunk(nextSize_);
        used_ = 1; // position 0 means "no text"
    }

    std::uint32_t add(std::string_view text) {
        char len[10];
        std::size_t n = 0;
        for (std::size_t v = text.size();; v >>= 7) {
            len[n++] = static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
            if (v < 0x80) break;
        }
        const std::size_t need = n + text.size();
        if (used_ + need > chunkSizes_.back()) {
            if (chunks_.size() >= (std::size_t{1} << (32 - kChunkBits)))
                throw std::length_error("テキストが多すぎます。");
            nextSize_ = std::min(nextSize_ * 2, kChunk);
            newChunk(std::max(nextSize_, need));
            used_ = 0;
        }
        const auto pos = static_cast<std::uint32_t>(((chunks_.size() - 1) << kChunkBits) | used_);
        char* p = chunks_.back().get() + used_;
        std::memcpy(p, len, n);
        std::memcpy(p + n, text.data(), text.size());
        used_ += need;
        return pos;
    }

    std::string_view get(std::uint32_t pos) const {
        if (pos == 0) return {};
        const char* p = chunks_[pos >> kChunkBits].get() + (pos & (kChunk - 1));
        std::size_t len = 0;
        for (unsigned shift = 0;; shift += 7) {
            auto b = static_cast<unsigned char>(*p++);
            len |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return {p, len};
    }

private:
    void newChunk(std::size_t size) {
        chunks_.emplace_back(new char[size]);
        chunkSizes_.resize(chunks_.size());
        chunkSizes_.back() = size;
    }
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::size_t> chunkSizes_;
    std::size_t used_ = 0;
    std::size_t nextSize_ = 4096;
};

} // namespace morvik
