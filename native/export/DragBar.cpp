// The export strip: a dark hint until the page hands over an export, then a gold bar that drags
// the export file into the host or, clicked, saves it through a dialog.

#include "FileDrag.h"
#include "editor/PluginEditor.h"
#include "editor/ProductFonts.h"

namespace
{
using tamberlo::ProductFace;

/// The strip's texts are in the product's own typeface, never a system font, so the strip (and
/// where the pill starts, which follows the lead text's width) looks the same on every machine.
juce::Font stripFont (ProductFace face, float size, float kerning, float scale)
{
    // Scales the size and passes the kerning on unchanged: size 10.5 with kerning 0.14 at scale 2
    // asks for size 21 and still 0.14.
    return tamberlo::productFont (face, size * scale, kerning);
}

/// One line of text at the strip's left or right, vertically centred in a box just wider than it.
void drawLabel (juce::Graphics& g,
                const juce::String& text,
                const juce::Font& font,
                juce::Colour colour,
                float x,
                float height,
                juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    // The box is measured with the same font the text is drawn in; the last argument turns
    // ellipses off, so a label is never shortened with dots.
    g.drawText (text, juce::Rectangle<float> (x, 0.0f, font.getStringWidthFloat (text) + 2.0f, height), justification,
                false);
}

const juce::Colour gold (0xffe0a43b);
} // namespace

// The base64 text decides, not the file name. paint, mouseDrag and mouseUp all ask here, so the
// look and the behaviour switch together.
bool SablewickEditor::DragBar::hasExport() const noexcept { return owner.exportBase64.isNotEmpty(); }

void SablewickEditor::DragBar::paint (juce::Graphics& g)
{
    const float s = owner.uiScale;
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const float cy = height / 2.0f;
    const bool ready = hasExport();
    // Hovering changes nothing while there is no export, as nothing can be dragged or saved then.
    const bool lit = ready && hover;

    if (ready)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d160c), 0.0f, 0.0f, juce::Colour (0xff141008), 0.0f,
                                                 height, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, height));
        if (lit)
            g.fillAll (juce::Colour (0x12e0a43b));
    }
    else
    {
        g.fillAll (juce::Colour (0xff120e09));
    }

    // Colours are ARGB, so the top line is gold at alpha 0xcc (80%) when lit and 0x73 (45%) when
    // not.
    g.setColour (ready ? juce::Colour (lit ? 0xcce0a43b : 0x73e0a43b) : juce::Colour (0x1aede6da));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, 1.0f));

    // Grip: two columns of three dots.
    const float d = 3.0f * s;
    g.setColour (ready ? (lit ? gold : gold.withAlpha ((juce::uint8) 217)) : juce::Colour (0xff4a3d28));
    // These are left edges, while the rows are centres, hence the d / 2 taken off y alone. At
    // scale 1 the columns cover x 14 to 17 and 20 to 23.
    for (const float x : { 14.0f * s, 20.0f * s })
        for (const float rowY : { cy - 6.0f * s, cy, cy + 6.0f * s })
            g.fillEllipse (x, rowY - d / 2.0f, d, d);

    // Set while painting, so the cursor changes with the next repaint after an export arrives.
    // ParentCursor leaves the choice to the component above.
    setMouseCursor (ready ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::ParentCursor);

    if (! ready)
    {
        drawLabel (g, juce::String ("your fill appears here once a loop is loaded").toUpperCase(),
                   stripFont (ProductFace::bold, 10.5f, 0.14f, s), juce::Colour (0xff8a8272), 38.0f * s, height,
                   juce::Justification::centredLeft);
        return;
    }

    const juce::String lead ("DRAG TO YOUR DAW"), trailing ("OR CLICK TO SAVE");
    const auto leadFont = stripFont (ProductFace::bold, 10.5f, 0.18f, s);
    const auto trailingFont = stripFont (ProductFace::bold, 10.0f, 0.12f, s);
    const float w1 = leadFont.getStringWidthFloat (lead);
    const float w2 = trailingFont.getStringWidthFloat (trailing);
    drawLabel (g, lead, leadFont, juce::Colour (0xfff2c46d), 38.0f * s, height, juce::Justification::centredLeft);
    // The 2 pixels taken off x are the ones drawLabel adds to the box width, so the box ends
    // exactly at the right margin, width - 14 * s.
    drawLabel (g, trailing, trailingFont, juce::Colour (0xffa3875a), width - 14.0f * s - w2 - 2.0f, height,
               juce::Justification::centredRight);

    // The file-name pill, only where it has room.
    const float x = 38.0f * s + 12.0f * s + w1;
    // The room between the pill's left edge and a gap of 16 before the trailing text. At scale 1
    // with width 600, w1 = 120 and w2 = 110, x is 170 and free is 600 - 14 - 110 - 16 - 170 = 290.
    const float free = (width - 14.0f * s - w2) - 16.0f * s - x;
    if (free <= 60.0f * s)
        return;
    const auto nameFont = stripFont (ProductFace::regular, 11.0f, 0.0f, s);
    // The 18 is the padding, 9 on each side. With free = 290, a name 90 wide gives a pill of 108,
    // and one 400 wide is capped at 272 + 18 = 290, so the pill never grows past the free room.
    const float pill = juce::jmin (free - 18.0f * s, nameFont.getStringWidthFloat (owner.exportFilename)) + 18.0f * s;
    const float top = cy - 11.0f * s;
    const float pillHeight = 22.0f * s;
    const float corner = 3.0f * s;
    g.setColour (juce::Colour (0x1fe0a43b));
    g.fillRoundedRectangle (x, top, pill, pillHeight, corner);
    g.setColour (juce::Colour (0x59e0a43b));
    // A stroke 1 pixel wide lies half on each side of its path, so the path is set in by half a
    // pixel to keep the outline within the filled shape.
    g.drawRoundedRectangle (x + 0.5f, top + 0.5f, juce::jmax (pill - 1.0f, 0.0f), juce::jmax (pillHeight - 1.0f, 0.0f),
                            corner, 1.0f);
    g.setFont (nameFont);
    g.setColour (juce::Colour (0xffede6da));
    // Ellipses are on here, unlike in drawLabel, so a name too long for a capped pill ends in
    // dots.
    g.drawText (owner.exportFilename,
                juce::Rectangle<float> (x + 9.0f * s, top, juce::jmax (pill - 18.0f * s, 0.0f), pillHeight),
                juce::Justification::centredLeft, true);
}

void SablewickEditor::DragBar::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SablewickEditor::DragBar::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void SablewickEditor::DragBar::mouseDrag (const juce::MouseEvent& event)
{
    // Runs for every mouse move of a press, so `dragging` keeps a running drag from being started
    // again.
    if (dragging || ! hasExport() || juce::roundToInt (event.getDistanceFromDragStart()) < dragThresholdPx)
        return;

    // The file is written once the press counts as a drag, not when the export arrives. There is
    // no result when the base64 does not decode or the folder or file cannot be used; `dragging`
    // is still false then, so the next move tries again.
    const auto file = tamberlo::writeDragFile (owner.desktop.temp, owner.exportFilename, owner.exportBase64);
    if (! file.has_value() || file->getFullPathName().isEmpty())
        return;

    // Set before the call, so a callback that runs before dragFile returns is not overwritten
    // afterwards.
    dragging = true;
    // The drag can end after this component is deleted; the SafePointer is null by then and the
    // callback does nothing.
    const juce::Component::SafePointer<DragBar> safe (this);
    const bool started = owner.desktop.dragFile
                         && owner.desktop.dragFile (*file, *this,
                                                    [safe]
                                                    {
                                                        if (safe != nullptr)
                                                            safe->dragging = false;
                                                    });
    // No drag is running, so the flag is cleared here; left set, it would make mouseDrag and
    // mouseUp ignore later presses.
    if (! started)
        dragging = false;
}

void SablewickEditor::DragBar::mouseUp (const juce::MouseEvent& event)
{
    // While the drag runs, a release belongs to it and is not a click.
    if (dragging)
        return;
    // The same threshold as in mouseDrag, the other way round, so one distance cannot count as
    // both a drag and a click.
    if (juce::roundToInt (event.getDistanceFromDragStart()) < dragThresholdPx && hasExport())
        owner.saveExportViaDialog();
}
