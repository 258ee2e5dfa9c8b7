// System error codes as the point-of-sale program reports them: the Windows codes its texts are keyed
// by, the errno each stands in for on this platform, and the texts.
#pragma once

#include <cstdint>
#include <string>

namespace pos::core {

// The Windows code an errno stands for (EACCES 5, ENOENT 2, EROFS 19, ENOSPC 112 ...); an errno
// without one gives a code outside the table.
std::uint32_t windows_error_code(int error, bool folder_missing = false);

// The program's text for a system error code; "unknown." for a code it has none for.
std::string system_error_text(std::uint32_t code);

}  // namespace pos::core
