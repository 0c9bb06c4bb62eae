// The five classes the DLL serves: the three presenter classes (each hands
// out its video renderer with the presenter installed), the subtitle
// overlay filter and the subtitle controller.
#pragma once

#include "dll/class_factory.h"

#include <cstddef>

namespace sl {

extern const CLSID CLSID_Vmr7PresenterClass;
extern const CLSID CLSID_Vmr9PresenterClass;
extern const CLSID CLSID_EvrPresenterClass;

// The table, in a fixed order; count in *count.
const ClassEntry* GetClassTable(size_t* count);

} // namespace sl
