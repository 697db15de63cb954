// SPDX-License-Identifier: MIT
#include "cell_set.hpp"

#include <algorithm>

namespace solver {

namespace {

// dst |= src shifted by s cells (s > 0 towards higher x).
void orShifted(const std::uint64_t* src, std::uint64_t* dst, int words, int s) {
    if (s == 0) {
        for (int i = 0; i < words; ++i) dst[i] |= src[i];
        return;
    }
    if (s > 0) {
        const int ws = s / 64, bs = s % 64;
        for (int i = words - 1; i >= ws; --i) {
            const int j = i - ws;
            std::uint64_t v = src[j] << bs;
            if (bs && j > 0) v |= src[j - 1] >> (64 - bs);
            dst[i] |= v;
        }
        return;
    }
    s = -s;
    const int ws = s / 64, bs = s % 64;
    for (int i = 0; i + ws < words; ++i) {
        const int j = i + ws;
        std::uint64_t v = src[j] >> bs;
        if (bs && j + 1 < words) v |= src[j + 1] << (64 - bs);
        dst[i] |= v;
    }
}

}  // namespace

void CellSet::trimRow(std::uint64_t* row) const {
    const int spare = wpr_ * 64 - nx_;
    if (spare > 0) row[wpr_ - 1] &= ~std::uint64_t(0) >> spare;
}

void CellSet::fill(CellRect r) {
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, nx_ - 1);
    r.y1 = std::min(r.y1, ny_ - 1);
    if (r.empty()) return;
    for (int y = r.y0; y <= r.y1; ++y) {
        std::uint64_t* row = &words_[index(y)];
        for (int x = r.x0; x <= r.x1; ++x) row[x / 64] |= std::uint64_t(1) << (x % 64);
    }
}

void CellSet::keepOnly(CellRect r) {
    CellSet inside(nx_, ny_);
    inside.fill(r);
    andWith(inside);
}

void CellSet::dilateFrom(const CellSet& from, const std::vector<int>& halfWidths) {
    clear();
    const int radius = static_cast<int>(halfWidths.size()) - 1;
    // Each source row spread sideways once per distinct half width.
    std::vector<int> widths(halfWidths);
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    std::vector<std::vector<std::uint64_t>> spread(widths.size(),
                                                   std::vector<std::uint64_t>(words_.size(), 0));
    for (std::size_t k = 0; k < widths.size(); ++k) {
        for (int y = 0; y < ny_; ++y) {
            const std::uint64_t* src = &from.words_[index(y)];
            bool any = false;
            for (int i = 0; i < wpr_; ++i) any = any || src[i];
            if (!any) continue;
            std::uint64_t* dst = &spread[k][index(y)];
            for (int s = -widths[k]; s <= widths[k]; ++s) orShifted(src, dst, wpr_, s);
            trimRow(dst);
        }
    }
    for (int d = -radius; d <= radius; ++d) {
        const int hw = halfWidths[std::size_t(d < 0 ? -d : d)];
        const auto k =
            std::size_t(std::lower_bound(widths.begin(), widths.end(), hw) - widths.begin());
        for (int y = std::max(0, -d); y < ny_ && y + d < ny_; ++y) {
            const std::uint64_t* src = &spread[k][index(y + d)];
            std::uint64_t* dst = &words_[index(y)];
            for (int i = 0; i < wpr_; ++i) dst[i] |= src[i];
        }
    }
}

void CellSet::erodeFrom(const CellSet& from, const std::vector<int>& halfWidths) {
    CellSet outside = from;
    outside.invert();
    dilateFrom(outside, halfWidths);
    invert();
}

}  // namespace solver
