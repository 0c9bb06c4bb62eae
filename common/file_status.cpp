/*
 * Queries a path's status; a failed query yields default fields.
 */
#include "common/file_status.h"

#include "platform/hresult_error.h"

namespace sl {

FileStatusInfo QueryFileStatus(const wchar_t* path, bool* found)
{
    FileStatusInfo status;
    // Filled by reference, so a failure could leave status partly written.
    const bool read = GuardValue(false, [&] { return CHandleFile::QueryPathStatus(path, status); });
    if (!read)
        status = FileStatusInfo();
    if (found)
        *found = read;
    return status;
}

} // namespace sl
