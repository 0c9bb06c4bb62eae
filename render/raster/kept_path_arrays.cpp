// Kept path arrays (kept_path_arrays.h).
#include "render/raster/kept_path_arrays.h"

#include <algorithm>

#include "render/raster/kept_blocks.h"

namespace sl {

namespace {

// Paths of fewer points are freed: they cost the heap little.
constexpr size_t kMinKeptPoints = 64;
// Pairs of at most this many points serve any smaller path.
constexpr size_t kSmallPathPoints = 4096;

struct PathArrays {
    std::vector<uint8_t> types;
    std::vector<POINT> points;
};

size_t PointsHeld(const PathArrays& path) { return std::min(path.types.capacity(), path.points.capacity()); }

struct PathArraysTraits {
    static size_t Bytes(const PathArrays& path)
    {
        return path.types.capacity() + path.points.capacity() * sizeof(POINT);
    }
    static void Free(PathArrays& path) { path = PathArrays(); }
};

// Enough for the paths of a frame's turned lines on every thread; at most
// 4 MiB stay with the process.
using CKeptPathArrays = CKeptBlocks<PathArrays, PathArraysTraits, 64, size_t(4) << 20>;

CKeptPathArrays& KeptPathArrays()
{
    static CKeptPathArrays kept;
    return kept;
}

} // namespace

void ReservePathArrays(std::vector<uint8_t>& types, std::vector<POINT>& points, size_t count)
{
    if (types.capacity() >= count && points.capacity() >= count)
        return;
    if (!types.empty() || !points.empty()) {
        types.reserve(count);
        points.reserve(count);
        return;
    }
    PathArrays taken;
    const auto serves = [count](const PathArrays& kept) {
        return KeptBlockServes(PointsHeld(kept), count, kSmallPathPoints);
    };
    if (!KeptPathArrays().TakeSmallest(serves, taken)) {
        taken.types.reserve(count);
        taken.points.reserve(count);
    }
    // Their own memory (too small) is kept for smaller paths.
    KeepPathArrays(types, points);
    types.swap(taken.types);
    points.swap(taken.points);
}

void KeepPathArrays(std::vector<uint8_t>& types, std::vector<POINT>& points) noexcept
{
    PathArrays path;
    path.types.swap(types);
    path.points.swap(points);
    path.types.clear();
    path.points.clear();
    try {
        if (PointsHeld(path) >= kMinKeptPoints)
            KeptPathArrays().Keep(path);
    } catch (...) {
        // A lock that cannot be taken: the arrays are freed instead.
    }
}

size_t KeptPathArrayBytes() { return KeptPathArrays().Bytes(); }

} // namespace sl
