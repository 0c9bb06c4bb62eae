#include "render/definition/kerned_font.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace sl {

namespace {

int32_t PairKey(wchar_t first, wchar_t second)
{
    return static_cast<int32_t>((uint32_t(first) << 16) | uint32_t(second));
}

} // namespace

CKernedFont::CKernedFont(HFONT font, std::wstring key, HDC dc) : m_font(font), m_key(std::move(key))
{
    const HGDIOBJ previous = SelectObject(dc, m_font);
    try {
        if (!GetTextMetricsW(dc, &m_metrics))
            m_metrics = {};
        const DWORD count = GetKerningPairsW(dc, 0, nullptr);
        if (count != 0 && count != GDI_ERROR) {
            std::vector<KERNINGPAIR> pairs(std::min(count, kMaxKerningPairs));
            const DWORD read = GetKerningPairsW(dc, static_cast<DWORD>(pairs.size()), pairs.data());
            if (read != GDI_ERROR) {
                for (DWORD i = 0; i < read && i < pairs.size(); ++i)
                    m_kerning[PairKey(pairs[i].wFirst, pairs[i].wSecond)] = pairs[i].iKernAmount;
            }
        }
    } catch (...) {
        SelectObject(dc, previous);
        DeleteObject(m_font);
        throw;
    }
    SelectObject(dc, previous);
}

CKernedFont::~CKernedFont()
{
    DeleteObject(m_font);
}

int32_t CKernedFont::Kerning(wchar_t first, wchar_t second) const
{
    const auto it = m_kerning.find(PairKey(first, second));
    return it == m_kerning.end() ? 0 : it->second;
}

} // namespace sl
