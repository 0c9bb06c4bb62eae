// CStyleMap: a document's named text styles. Names compare exactly
// (case-sensitive); the map owns its records.
#pragma once

#include "subtitles/style_record.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace sl {

class CStyleMap {
public:
    using Entries = std::unordered_map<std::wstring, std::unique_ptr<StyleRecord>>;

    CStyleMap() = default;
    virtual ~CStyleMap();
    CStyleMap(const CStyleMap&) = delete;
    CStyleMap& operator=(const CStyleMap&) = delete;

    // The style stored under name, or null. The map keeps ownership; the
    // pointer stays valid until that entry is replaced, removed or deleted.
    StyleRecord* Find(const std::wstring& name) const;
    bool Contains(const std::wstring& name) const { return m_entries.count(name) != 0; }

    // Stores style (non-null) under name; a style stored there before is
    // destroyed.
    void Set(const std::wstring& name, std::unique_ptr<StyleRecord> style);
    // Takes the style stored under name out of the map (null when absent).
    std::unique_ptr<StyleRecord> Remove(const std::wstring& name);
    // Destroys every record and empties the map.
    void DeleteAll();

    size_t Count() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Every entry, in no particular order.
    const Entries& GetEntries() const { return m_entries; }

private:
    Entries m_entries;
};

} // namespace sl
