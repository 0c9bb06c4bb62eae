// Which of a filter's subtitle streams to show first when files are loaded:
// the first stream named like one of a fixed list of preferred names.
#pragma once

#include <functional>
#include <string>

namespace sl {

// displayName(n) gives stream n's display name, or an empty text when it has
// none. The preferred names are tried in order, each against every stream
// in order, ignoring case; 0 when nothing matches or count <= 0.
int PreferredStreamIndex(int count, const std::function<std::wstring(int)>& displayName);

} // namespace sl
