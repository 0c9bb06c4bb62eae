// The next closing character of a tag block at or after a position that only
// moves forward. A cue of thousands of '<' or '{' with no closer after them
// would otherwise be searched to its end once per opener, which grows with the
// square of the cue's length.
#pragma once

#include <string_view>

namespace sl {

class CCloserSearch {
public:
    CCloserSearch(std::wstring_view text, wchar_t closer) : m_text(text), m_closer(closer) {}

    // The index of the first closer at or after `from`, or npos. `from` must
    // not be smaller than in the call before.
    size_t NextFrom(size_t from)
    {
        const bool answered = m_searched && from >= m_searchedFrom && (m_next == std::wstring_view::npos || from <= m_next);
        if (!answered) {
            m_next = m_text.find(m_closer, from);
            m_searchedFrom = from;
            m_searched = true;
        }
        return m_next;
    }

private:
    std::wstring_view m_text;
    wchar_t m_closer;
    bool m_searched = false;
    size_t m_searchedFrom = 0;
    size_t m_next = std::wstring_view::npos;
};

} // namespace sl
