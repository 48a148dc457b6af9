/*
 * Tests the export strip at the foot of the editor, both its painting and its mouse handling. An
 * exportState record sent through the editor's page handler gives the strip a file name and base64
 * bytes. Painting is checked by taking snapshots and comparing pixels with colours blended by
 * hand, at places worked out from the same fonts. For the mouse, made-up events are passed to the
 * strip's handlers, and replaced desktop services record the dialogs and drags that follow.
 */
#include "TestSupport.h"
#include "desktop/ProductFonts.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
// Members are built in this order: the editor needs the processor, and strip refers into the
// editor. The callbacks capture this, so the fixture must stay where it was built.
struct StripFixture
{
    TempFolder temp;
    std::unique_ptr<SablewickProcessor> processor = makeProcessor();
    std::unique_ptr<SablewickEditor> editor = std::make_unique<SablewickEditor> (*processor);
    ExportStrip& strip = editor->getExportStrip();
    int dialogs = 0;
    std::vector<juce::File> dragged;
    // Keeps the callback that ends a drag, so a test decides when the drag is over; until it runs,
    // the strip counts as dragging.
    std::function<void()> endDrag;
    bool dragStarts = true;

    StripFixture()
    {
        editor->emitForTesting = [] (const juce::Identifier&, const juce::var&) {};
        // Counts the dialog and drops the completion callback, so a dialog opened here never
        // finishes.
        editor->desktop.openDialog = [this] (const SablewickEditor::DesktopServices::Dialog&,
                                             SablewickEditor::DesktopServices::DialogDone) { ++dialogs; };
        editor->desktop.temp = temp.folder;
        editor->desktop.dragFile = [this] (const juce::File& file, juce::Component&, std::function<void()> ended)
        {
            dragged.push_back (file);
            endDrag = std::move (ended);
            return dragStarts;
        };
    }

    void setExport (const char* name, const juce::String& base64)
    {
        // The juce::var made from this pointer below shares ownership by reference count, so
        // nothing has to delete it.
        auto* record = new juce::DynamicObject();
        record->setProperty ("type", "exportState");
        record->setProperty ("filename", name);
        record->setProperty ("base64", base64);
        editor->handleFromPage (juce::var (record));
    }

    juce::MouseEvent mouseMovedBy (float dx) const
    {
        // The press is fixed at (100, 17) and the pointer is moved sideways from it, so dx is the
        // whole distance of the drag.
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> down (100.0f, 17.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 down.translated (dx, 0.0f),
                 {},
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &strip,
                 &strip,
                 now,
                 down,
                 now,
                 1,
                 dx != 0.0f };
    }

    juce::Image snapshot() { return strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f); }
};

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // The largest difference among red, green and blue decides; alpha is not compared.
    const int d =
        std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                    std::abs (actual.getBlue() - expected.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

juce::Colour over (juce::uint32 background, juce::uint32 paint)
{
    // Blends as painting does. For instance 0x1aede6da on 0xff120e09 has alpha 26 of 255, so red
    // goes from 18 to about 18 + 219 * 26 / 255 = 40.
    return juce::Colour (background).overlaidWith (juce::Colour (paint));
}

/// Pixels in columns [x0, x1) that differ from the pixel at the same row in column `reference`.
int inkBetween (const juce::Image& image, int x0, int x1, int reference)
{
    int ink = 0;
    // Row 0 is left out because the strip draws its top line there. Comparing within a row keeps
    // the vertical gradient from counting as ink.
    for (int y = 1; y < image.getHeight(); ++y)
        for (int x = x0; x < x1; ++x)
            ink += near (image.getPixelAt (x, y), image.getPixelAt (reference, y), 6) ? 0 : 1;
    return ink;
}

float textWidth (ProductFace face, float size, float kerning, const juce::String& text)
{
    return productFont (face, size, kerning).getStringWidthFloat (text);
}

const juce::String waveBytes = juce::Base64::toBase64 ("RIFF", 4);
} // namespace

TEST (DragBar, EmptyStripIsADarkHint)
{
    StripFixture f;
    EXPECT_EQ (f.strip.getBounds(), juce::Rectangle<int> (0, 776, 1020, 34));
    const auto image = f.snapshot();

    EXPECT_TRUE (near (image.getPixelAt (900, 17), juce::Colour (0xff120e09), 0));
    EXPECT_TRUE (near (image.getPixelAt (900, 0), over (0xff120e09, 0x1aede6da)));
    // These four points lie in the grip's dots, at its left and right columns and in three
    // different rows.
    for (const auto& [x, y] : { std::pair (15, 16), std::pair (21, 16), std::pair (15, 10), std::pair (21, 22) })
        EXPECT_TRUE (near (image.getPixelAt (x, y), juce::Colour (0xff4a3d28))) << x << "," << y;
    EXPECT_TRUE (near (image.getPixelAt (13, 16), juce::Colour (0xff120e09), 0)) << "the grip starts at 14 px";
    EXPECT_GT (inkBetween (image, 38, 420, 900), 200) << "the hint";
    // No trailing text and no pill: the right half is plain background.
    EXPECT_EQ (inkBetween (image, 520, 1020, 900), 0);

    f.strip.mouseEnter (f.mouseMovedBy (0));
    EXPECT_EQ (f.snapshot().getPixelAt (15, 16), image.getPixelAt (15, 16)) << "hovering the empty strip shows nothing";
}

TEST (DragBar, ReadyStripShowsTheExportInAGoldPill)
{
    StripFixture f;
    f.setExport ("Fill 1 - 120bpm.wav", waveBytes);
    const auto image = f.snapshot();
    // A column of bare background in every row: just left of the trailing text.
    const float w2 = textWidth (ProductFace::bold, 10.0f, 0.12f, "OR CLICK TO SAVE");
    // The trailing text ends 14 px from the right edge and is w2 wide, so 12 px left of its start
    // lies outside both the text and the pill.
    const int bare = (int) (1020.0f - 14.0f - w2) - 12;

    const auto top = image.getPixelAt (bare, 1);
    EXPECT_TRUE (near (top, juce::Colour (0xff1d160c), 3)) << "gradient top";
    EXPECT_TRUE (near (image.getPixelAt (bare, 33), juce::Colour (0xff141008), 3)) << "gradient bottom";
    EXPECT_TRUE (near (image.getPixelAt (bare, 0), over (0xff1d160c, 0x73e0a43b), 3));
    // The background varies by row, so the expected blend starts from the bare pixel in row 16
    // itself.
    EXPECT_TRUE (near (image.getPixelAt (15, 16), over (image.getPixelAt (bare, 16).getARGB(), 0xd9e0a43b), 3));

    const float w1 = textWidth (ProductFace::bold, 10.5f, 0.18f, "DRAG TO YOUR DAW");
    // The lead text starts at 38 px and is w1 wide, and 12 px of space follow, which gives 50 +
    // w1.
    const int pillX = (int) std::ceil (50.0f + w1);
    EXPECT_GT (inkBetween (image, 38, pillX - 12, bare), 100) << "the lead text";
    // Three pixels into the pill is past its edge but before the file name, so only the fill
    // shows.
    EXPECT_TRUE (near (image.getPixelAt (pillX + 3, 17), over (image.getPixelAt (bare, 17).getARGB(), 0x1fe0a43b), 3));
    EXPECT_GT (inkBetween (image, pillX + 9, pillX + 100, bare), 100) << "the file name";
    EXPECT_GT (inkBetween (image, 1020 - 14 - 110, 1020 - 14, bare), 100) << "the trailing text";

    f.strip.mouseEnter (f.mouseMovedBy (0));
    const auto lit = f.snapshot();
    EXPECT_TRUE (f.strip.isHovered());
    EXPECT_TRUE (near (lit.getPixelAt (15, 16), juce::Colour (0xffe0a43b)));
    // Hovering lays a thin gold wash over the gradient first, then a stronger top line over that,
    // hence the nested blend.
    EXPECT_TRUE (near (lit.getPixelAt (bare, 0), over (over (0xff1d160c, 0x12e0a43b).getARGB(), 0xcce0a43b), 3));
    EXPECT_TRUE (near (lit.getPixelAt (bare, 17), over (image.getPixelAt (bare, 17).getARGB(), 0x12e0a43b), 3));
    f.strip.mouseExit (f.mouseMovedBy (0));
    EXPECT_FALSE (f.strip.isHovered());

    // Too narrow for the pill: the two texts stay, the pill goes.
    f.strip.setBounds (0, 0, 330, 34);
    const auto narrow = f.snapshot();
    // Column 329 is the last one of the 330 px strip and lies in the 14 px right margin, so it
    // serves as bare background.
    EXPECT_TRUE (near (narrow.getPixelAt (pillX + 3, 17), narrow.getPixelAt (329, 17), 1));
    EXPECT_GT (inkBetween (narrow, 330 - 14 - 110, 330 - 14, 329), 100);
    EXPECT_GT (inkBetween (narrow, 38, pillX - 12, 329), 100);
}

TEST (DragBar, APressThatMovesFourPixelsIsAClickAndFivePixelsADrag)
{
    StripFixture f;
    f.strip.mouseDrag (f.mouseMovedBy (30));
    f.strip.mouseUp (f.mouseMovedBy (0));
    EXPECT_TRUE (f.dragged.empty()) << "no export: no drag";
    EXPECT_EQ (f.dialogs, 0) << "no export: no click";
    EXPECT_FALSE (f.temp.folder.getChildFile ("Sablewick").exists());

    f.setExport ("a/b:c.wav", waveBytes);
    // Four pixels stay within the click tolerance, so no file goes out and the release opens the
    // dialog.
    f.strip.mouseDrag (f.mouseMovedBy (4));
    EXPECT_TRUE (f.dragged.empty());
    f.strip.mouseUp (f.mouseMovedBy (4));
    EXPECT_EQ (f.dialogs, 1);

    // The fifth pixel turns the press into a drag, which writes the file first. The name loses its
    // slash and colon: a/b:c.wav becomes abc.wav.
    f.strip.mouseDrag (f.mouseMovedBy (5));
    ASSERT_EQ (f.dragged.size(), 1u);
    EXPECT_EQ (f.dragged[0].getParentDirectory(), f.temp.folder.getChildFile ("Sablewick"));
    EXPECT_EQ (f.dragged[0].getFileName(), "abc.wav");
    EXPECT_EQ (f.dragged[0].loadFileAsString(), "RIFF");
    EXPECT_TRUE (f.strip.isDragging());
    f.strip.mouseDrag (f.mouseMovedBy (40));
    // The drag has not reported its end yet, so neither the further movement nor this release may
    // start anything.
    f.strip.mouseUp (f.mouseMovedBy (0));
    EXPECT_EQ (f.dragged.size(), 1u) << "one drag at a time";
    EXPECT_EQ (f.dialogs, 1) << "no click while dragging";

    f.endDrag();
    EXPECT_FALSE (f.strip.isDragging());
    f.strip.mouseUp (f.mouseMovedBy (5));
    EXPECT_EQ (f.dialogs, 1) << "a press that moved 5 px is not a click";

    // A drag the system refuses leaves the strip ready for the next one; the file is replaced.
    f.dragStarts = false;
    // The same name with new bytes: the drag file abc.wav is overwritten, not numbered as a saved
    // export would be.
    f.setExport ("a/b:c.wav", juce::Base64::toBase64 ("NEW", 3));
    f.strip.mouseDrag (f.mouseMovedBy (8));
    // The replaced service records the file before it returns false, so a refused drag is counted
    // here too.
    EXPECT_EQ (f.dragged.size(), 2u);
    EXPECT_FALSE (f.strip.isDragging());
    EXPECT_EQ (f.dragged[1].loadFileAsString(), "NEW");

    f.setExport ("bad.wav", "not base64!");
    f.strip.mouseDrag (f.mouseMovedBy (8));
    EXPECT_EQ (f.dragged.size(), 2u) << "bytes that do not decode: no file, no drag";
    EXPECT_FALSE (f.temp.folder.getChildFile ("Sablewick/bad.wav").exists());
}
