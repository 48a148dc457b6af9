#pragma once

#include <cstddef>
#include <cstring>

namespace tamberlo::resources
{

/// One file of the built page, compiled into the program.
struct Entry
{
    const char* resourceName; ///< the file name with every non-alphanumeric character as "_"
    const char* fileName;     ///< the file's own name, as the page refers to it
    const unsigned char* data;
    size_t size;
};

/// The table in its fixed order (fonts, stretch library, loops, logo, style sheet, script,
/// "plugin.html" last). Any thread.
const Entry* begin() noexcept;
int count() noexcept;

/// The first entry whose file name equals `fileName` exactly (case-sensitive), or nullptr.
inline const Entry* findByFileName (const char* fileName) noexcept
{
    for (int i = 0; i < count(); ++i)
        if (std::strcmp (begin()[i].fileName, fileName) == 0)
            return begin() + i;
    return nullptr;
}

} // namespace tamberlo::resources
