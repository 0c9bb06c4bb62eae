// Helpers of the glyph outline cache tests: the process-wide cache set to a
// budget for one scope (0 turns it off: every item asks GDI, as before the
// cache) and emptied before and after, so that tests do not see each
// other's entries.
#pragma once

#include <cstddef>

#include "render/raster/glyph_outline_cache.h"

namespace sltest {

class CGlyphCacheBudget {
public:
    explicit CGlyphCacheBudget(size_t runBytes, size_t fontBytes = sl::CGlyphOutlineCache::kDefaultFontBytes)
    {
        sl::GlyphOutlineCache().Clear();
        sl::GlyphOutlineCache().SetRunByteBudget(runBytes);
        sl::GlyphOutlineCache().SetFontByteBudget(fontBytes);
    }
    ~CGlyphCacheBudget()
    {
        sl::GlyphOutlineCache().Clear();
        sl::GlyphOutlineCache().SetRunByteBudget(sl::CGlyphOutlineCache::kDefaultRunBytes);
        sl::GlyphOutlineCache().SetFontByteBudget(sl::CGlyphOutlineCache::kDefaultFontBytes);
    }
    CGlyphCacheBudget(const CGlyphCacheBudget&) = delete;
    CGlyphCacheBudget& operator=(const CGlyphCacheBudget&) = delete;
};

// The cache off: nothing is stored, every measurement and outline comes
// from GDI.
class CGlyphCacheOff : public CGlyphCacheBudget {
public:
    CGlyphCacheOff() : CGlyphCacheBudget(0, 0) {}
};

} // namespace sltest
