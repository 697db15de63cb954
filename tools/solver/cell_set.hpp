// SPDX-License-Identifier: MIT
#pragma once

// A set of cells of the solver's grid, one bit per cell, row by row, with the two
// operations the sweep needs fast: whole-set logic and dilation by a disk.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace solver {

/// Cells (x0..x1, y0..y1), bounds included; empty when x0 > x1 or y0 > y1.
struct CellRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    [[nodiscard]] bool empty() const { return x0 > x1 || y0 > y1; }
    [[nodiscard]] bool contains(int x, int y) const {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
};

/// A set of cells of an nx × ny grid. A default-constructed set is empty and has no grid.
class CellSet {
public:
    CellSet() = default;
    CellSet(int nx, int ny)
        : nx_(nx), ny_(ny), wpr_((nx + 63) / 64), words_(std::size_t(ny) * std::size_t(wpr_), 0) {}

    [[nodiscard]] int width() const { return nx_; }
    [[nodiscard]] int height() const { return ny_; }
    [[nodiscard]] bool hasGrid() const { return nx_ > 0; }

    [[nodiscard]] bool test(int x, int y) const {
        return (words_[index(y) + std::size_t(x / 64)] >> (x % 64)) & 1u;
    }
    void set(int x, int y) {
        words_[index(y) + std::size_t(x / 64)] |= std::uint64_t(1) << (x % 64);
    }
    void clear() { std::fill(words_.begin(), words_.end(), 0); }
    [[nodiscard]] bool empty() const {
        for (auto w : words_) {
            if (w) return false;
        }
        return true;
    }
    [[nodiscard]] long long count() const {
        long long n = 0;
        for (auto w : words_) n += std::popcount(w);
        return n;
    }

    void orWith(const CellSet& o) {
        for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= o.words_[i];
    }
    void andWith(const CellSet& o) {
        for (std::size_t i = 0; i < words_.size(); ++i) words_[i] &= o.words_[i];
    }
    void andNot(const CellSet& o) {
        for (std::size_t i = 0; i < words_.size(); ++i) words_[i] &= ~o.words_[i];
    }
    /// Adds every cell of `r` that lies on the grid.
    void fill(CellRect r);
    /// Keeps only the cells inside `r`.
    void keepOnly(CellRect r);

    /// Calls f(x, y) for every cell in the set, row by row.
    template <class F>
    void forEach(F f) const {
        for (int y = 0; y < ny_; ++y) {
            for (int w = 0; w < wpr_; ++w) {
                std::uint64_t bits = words_[index(y) + std::size_t(w)];
                while (bits) {
                    int b = std::countr_zero(bits);
                    f(w * 64 + b, y);
                    bits &= bits - 1;
                }
            }
        }
    }

    /// Every cell within the disk around a cell of `from`: `halfWidths[d]` is how far the
    /// disk reaches sideways d rows up or down (its radius is halfWidths.size() - 1).
    void dilateFrom(const CellSet& from, const std::vector<int>& halfWidths);
    /// The cells whose whole disk (as in dilateFrom) lies in `from`; cells off the grid do
    /// not count against it.
    void erodeFrom(const CellSet& from, const std::vector<int>& halfWidths);
    /// Every cell of the grid that is not in the set, and none that is.
    void invert() {
        for (auto& w : words_) w = ~w;
        for (int y = 0; y < ny_; ++y) trimRow(&words_[index(y)]);
    }

    /// Bytes held (for the memory estimate of a sweep).
    [[nodiscard]] std::size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }

private:
    [[nodiscard]] std::size_t index(int y) const { return std::size_t(y) * std::size_t(wpr_); }
    void trimRow(std::uint64_t* row) const;

    int nx_ = 0, ny_ = 0, wpr_ = 0;
    std::vector<std::uint64_t> words_;
};

}  // namespace solver
