// The VirtualDub filter-module entry points: the host calls Init2 once when
// it loads the module and Deinit when it lets it go. Both are __cdecl and
// exported by these plain names.
#pragma once

#include "hosts/virtualdub_api.h"

extern "C" {

// Registers the bitmap-index filter, then the text filter. 0 with *version 8
// and *compatibleVersion 4; 1 as soon as the host refuses one of them.
int __cdecl VirtualdubFilterModuleInit2(sl::vd::FilterModule* module, const sl::vd::FilterFunctions* ff,
                                        int* version, int* compatibleVersion);
// Unregisters the two filters.
void __cdecl VirtualdubFilterModuleDeinit(sl::vd::FilterModule* module, const sl::vd::FilterFunctions* ff);

using VirtualdubFilterModuleInit2Fn = decltype(&VirtualdubFilterModuleInit2);
using VirtualdubFilterModuleDeinitFn = decltype(&VirtualdubFilterModuleDeinit);
}
