/*
 * Implements the owning name-to-style table: lookups lend a raw pointer, while removal hands the
 * record itself to the caller.
 */
#include "subtitles/style_map.h"

namespace sl {

CStyleMap::~CStyleMap()
{
    DeleteAll();
}

StyleRecord* CStyleMap::Find(const std::wstring& name) const
{
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void CStyleMap::Set(const std::wstring& name, std::unique_ptr<StyleRecord> style)
{
    m_entries[name] = std::move(style);
}

std::unique_ptr<StyleRecord> CStyleMap::Remove(const std::wstring& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the record with its entry.
    std::unique_ptr<StyleRecord> style = std::move(it->second);
    m_entries.erase(it);
    return style;
}

void CStyleMap::DeleteAll()
{
    m_entries.clear();
}

} // namespace sl
