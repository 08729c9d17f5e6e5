#pragma once
// Compact storage for the millions of small texts of a large export: a vector that grows by segments
// (nothing is copied when it grows, an index stays valid) and a pool of texts named by 32-bit positions.
//
// Segments start small, so a small document costs little, and double up to 2 MiB. Segments of that size are
// asked for as huge pages where the system offers them: a large export fills hundreds of megabytes, and
// taking them page by page costs more than everything else the export does with them.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvik {

namespace compact {

inline constexpr std::size_t kBigBlock = std::size_t{2} << 20;

// A block of `bytes` bytes, not initialised; a block of half a huge page or more is rounded up to whole huge
// pages and aligned for them.
inline void* allocateBlock(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= kBigBlock / 2) {
        const std::size_t rounded = (bytes + kBigBlock - 1) / kBigBlock * kBigBlock;
        p = std::aligned_alloc(kBigBlock, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (p) ::madvise(p, rounded, MADV_HUGEPAGE); // advice only: without huge pages nothing changes
#endif
    } else {
        p = std::malloc(bytes);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

struct BlockFree {
    void operator()(void* p) const { std::free(p); }
};

template <class T> using BlockPtr = std::unique_ptr<T[], BlockFree>;

template <class T> BlockPtr<T> makeBlock(std::size_t count) {
    return BlockPtr<T>(static_cast<T*>(allocateBlock(count * sizeof(T))));
}

} // namespace compact

// A vector of trivially copyable values that grows by segments: segment k holds First << k values until a
// segment reaches 2 MiB, then every further segment holds that many.
template <class T, std::size_t First = 64> class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::has_single_bit(First));

public:
    std::size_t size() const { return size_; }
    void push_back(const T& value) {
        if (size_ == capacity_) grow();
        T* slot = at(size_);
        std::memcpy(static_cast<void*>(slot), &value, sizeof(T));
        ++size_;
    }
    T& operator[](std::size_t i) { return *at(i); }
    const T& operator[](std::size_t i) const { return *const_cast<ChunkedVector*>(this)->at(i); }
    void clear() {
        segments_.clear();
        size_ = capacity_ = 0;
    }

private:
    static constexpr std::size_t kMax =
        std::max<std::size_t>(First, std::bit_floor(compact::kBigBlock / sizeof(T)));
    static constexpr unsigned kDoublings = std::countr_zero(kMax / First); // segments before the fixed size
    static constexpr std::size_t kDoublingTotal = First * ((std::size_t{1} << kDoublings) - 1);

    std::size_t segmentSize(std::size_t k) const { return k < kDoublings ? First << k : kMax; }

    T* at(std::size_t i) {
        if (i < kDoublingTotal) {
            const std::size_t k = std::bit_width(i / First + 1) - 1;
            return segments_[k].get() + (i - First * ((std::size_t{1} << k) - 1));
        }
        const std::size_t j = i - kDoublingTotal;
        return segments_[kDoublings + j / kMax].get() + j % kMax;
    }

    void grow() {
        const std::size_t n = segmentSize(segments_.size());
        segments_.push_back(compact::makeBlock<T>(n));
        capacity_ += n;
    }

    std::vector<compact::BlockPtr<T>> segments_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Texts kept one after another in chunks (growing up to 2 MiB), each as its length (7-bit groups) and its
// bytes. A text is named by its position: chunk number * 2^21 + offset; 0 is no text. A text longer than a
// chunk gets a chunk of its own.
class TextPool {
public:
    static constexpr std::uint32_t kChunkBits = 21;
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
        chunks_.push_back(compact::makeBlock<char>(size));
        chunkSizes_.push_back(size);
    }
    std::vector<compact::BlockPtr<char>> chunks_;
    std::vector<std::size_t> chunkSizes_;
    std::size_t used_ = 0;
    std::size_t nextSize_ = 4096;
};

} // namespace morvik
