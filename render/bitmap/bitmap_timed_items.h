// CBitmapTimedItems: the drawable items of a bitmap subtitle decoder (DVB
// pages, HDMV compositions) in order of time, with the position walk the
// decoder interface asks for. Positions are item addresses: std::list keeps
// them valid while other items come and go.
#pragma once

#include "render/bitmap/bitmap_subtitle_decoder.h"

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <list>

namespace sl {

// Item: any record with int64_t start and stop fields (stop exclusive).
template <class Item>
class CBitmapTimedItems {
public:
    std::list<Item>& Items() { return m_items; }
    const std::list<Item>& Items() const { return m_items; }

    // Deletes the items that ended before time; the first one left, or 0.
    BitmapPosition DropEndedBefore(int64_t time)
    {
        while (!m_items.empty() && m_items.front().stop < time)
            m_items.pop_front();
        return m_items.empty() ? 0 : PositionOf(m_items.front());
    }

    BitmapPosition Next(BitmapPosition position) const
    {
        auto it = Find(position);
        if (it == m_items.end() || ++it == m_items.end())
            return 0;
        return PositionOf(*it);
    }

    int64_t Start(BitmapPosition position) const
    {
        auto it = Find(position);
        return it == m_items.end() ? kBitmapNoTime : it->start;
    }

    int64_t Stop(BitmapPosition position) const
    {
        auto it = Find(position);
        return it == m_items.end() ? kBitmapNoTime : it->stop;
    }

    // The item with that position, or null.
    const Item* At(BitmapPosition position) const
    {
        auto it = Find(position);
        return it == m_items.end() ? nullptr : &*it;
    }

    // The first item with start <= time < stop, or null.
    const Item* Covering(int64_t time) const
    {
        for (const Item& item : m_items) {
            if (item.start <= time && time < item.stop)
                return &item;
        }
        return nullptr;
    }

    static BitmapPosition PositionOf(const Item& item) { return reinterpret_cast<BitmapPosition>(&item); }

private:
    typename std::list<Item>::const_iterator Find(BitmapPosition position) const
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (PositionOf(*it) == position)
                return it;
        }
        return m_items.end();
    }

    std::list<Item> m_items;
};

// The start time of a sample, kBitmapNoTime when it carries none.
int64_t BitmapSampleStart(IMediaSample& sample);

} // namespace sl
