// How much one block's markup may make. A block is built again for every
// frame while anything in it moves, and laid out character by character, so
// the one who draws it bounds what a hostile text can cost; the default
// bounds nothing.
#pragma once

#include <cstddef>
#include <limits>

namespace sl {

struct MarkupBudget {
    // Runs: words, single spaces and line breaks.
    size_t runs = std::numeric_limits<size_t>::max();
    // UTF-16 units of the runs' texts together.
    size_t characters = std::numeric_limits<size_t>::max();
    // Items read inside brackets ("[a, b]" is two), each a merge of styles.
    size_t bracketItems = std::numeric_limits<size_t>::max();

    bool operator==(const MarkupBudget&) const = default;
};

} // namespace sl
