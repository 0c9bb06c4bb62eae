// The built-in definitions parsed once per process. Every parsed stream
// starts from them (see CPropNodeStore::CreateRootWithBuiltIns); reading the
// text again for each one cost more than most files' own statements.
#pragma once

#include "subtitles/definition/prop_node_store.h"

namespace sl {

// Parsed at the first call (safe on any thread) and never changed after:
// documents only read it, to copy what they use.
const CPropNodeStore& BuiltInDefinitions();

} // namespace sl
