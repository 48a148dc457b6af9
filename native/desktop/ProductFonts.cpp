#include "ProductFonts.h"

#include "EmbeddedFonts.h"

#include <array>

namespace tamberlo
{

namespace
{
    juce::Typeface::Ptr load (resources::FontFile file)
    {
        // On this platform the framework reads the bytes with FreeType, straight from memory.
        return juce::Typeface::createSystemTypefaceFor (file.data, file.size);
    }
} // namespace

juce::Typeface::Ptr productTypeface (ProductFace face)
{
    static const std::array<juce::Typeface::Ptr, 2> faces{ load (resources::archivoRegular()),
                                                           load (resources::archivoBold()) };
    return faces[face == ProductFace::bold ? 1 : 0];
}

juce::Font productFont (ProductFace face, float height, float kerning)
{
    return juce::Font (productTypeface (face)).withHeight (height).withExtraKerningFactor (kerning);
}

} // namespace tamberlo
