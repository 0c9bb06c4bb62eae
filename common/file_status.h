// The status of a file named by its path, for callers that only want to
// know whether it is there, how big it is and when it was last written (the
// embedded-font cache, the watchers of subtitle files).
#pragma once

#include "common/handle_file.h"

namespace sl {

// The status of the file at path from CHandleFile::QueryPathStatus. When it
// cannot be read (no such file, a null or too long path, a failing call,
// an exception inside) the record is all zero, so its last-write time is 0.
// found (may be null) receives whether the status was read.
FileStatusInfo QueryFileStatus(const wchar_t* path, bool* found = nullptr);

} // namespace sl
