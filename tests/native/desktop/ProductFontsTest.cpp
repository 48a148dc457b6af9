/*
 * Checks the two faces of the product's font: each loads as one shared typeface, fonts built from
 * it carry the requested height and kerning, and bold text measures wider than regular.
 */
#include "desktop/ProductFonts.h"

#include <gtest/gtest.h>

using namespace tamberlo;

TEST (ProductFonts, AreTheProgramsOwnArchivoNotASystemFont)
{
    for (const auto face : { ProductFace::regular, ProductFace::bold })
    {
        const auto typeface = productTypeface (face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().startsWith ("Archivo")) << typeface->getName();
        // Pointers are compared here, so a second call that loaded the data again would fail even
        // with identical glyphs.
        EXPECT_EQ (productTypeface (face), typeface) << "loaded once";
        EXPECT_GT (typeface->getAscent(), 0.5f);

        const auto font = productFont (face, 20.0f, 0.1f);
        EXPECT_EQ (font.getTypefacePtr(), typeface) << "the font draws with the loaded typeface itself";
        EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
    }
    EXPECT_EQ (productTypeface (ProductFace::regular)->getStyle(), "Regular");
    EXPECT_EQ (productTypeface (ProductFace::bold)->getStyle(), "Bold");
}

TEST (ProductFonts, BoldIsWiderAndKerningAddsAFractionOfTheHeightPerCharacter)
{
    const juce::String text ("DRAG TO YOUR DAW");
    const float regular = productFont (ProductFace::regular, 10.0f).getStringWidthFloat (text);
    const float bold = productFont (ProductFace::bold, 10.0f).getStringWidthFloat (text);
    EXPECT_GT (regular, 50.0f);
    EXPECT_GT (bold, regular);
    // The text has 16 characters, so a kerning factor of 0.2 at height 10 adds 2 units each, 32
    // over the plain bold width.
    EXPECT_NEAR (productFont (ProductFace::bold, 10.0f, 0.2f).getStringWidthFloat (text),
                 bold + 0.2f * 10.0f * (float) text.length(), 0.01f);
}
