// The product's font files, pulled in with the assembler's .incbin from the folder the build
// writes them to (TAMBERLO_FONT_DIR, a path without quotes or backslashes).
#include "EmbeddedFonts.h"

#define TAMBERLO_EMBED_FONT(symbol, file)                                                                              \
    __asm__(".section .rodata\n.global " #symbol "\n.hidden " #symbol "\n.balign 16\n" #symbol ":\n"                   \
            ".incbin \"" TAMBERLO_FONT_DIR "/" file "\"\n.global " #symbol "_end\n.hidden " #symbol "_end\n" #symbol   \
            "_end:\n.byte 0\n.previous");                                                                              \
    extern "C" const unsigned char symbol[], symbol##_end[];

TAMBERLO_EMBED_FONT (tamberlo_font_archivo_400, "archivo-latin-400-normal.ttf")
TAMBERLO_EMBED_FONT (tamberlo_font_archivo_700, "archivo-latin-700-normal.ttf")

namespace tamberlo::resources
{

FontFile archivoRegular() noexcept
{
    return { tamberlo_font_archivo_400, (size_t) (tamberlo_font_archivo_400_end - tamberlo_font_archivo_400) };
}

FontFile archivoBold() noexcept
{
    return { tamberlo_font_archivo_700, (size_t) (tamberlo_font_archivo_700_end - tamberlo_font_archivo_700) };
}

} // namespace tamberlo::resources
