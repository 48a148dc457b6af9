#pragma once

#include <cstddef>

namespace tamberlo::resources
{

/// One font file compiled into the program.
struct FontFile
{
    const unsigned char* data;
    size_t size;
};

/// The product's typeface Archivo, Latin range, as TrueType: weight 400 and weight 700. Made at
/// build time from the page's own font package. Any thread.
FontFile archivoRegular() noexcept;
FontFile archivoBold() noexcept;

} // namespace tamberlo::resources
