/*
 * Paints the strip from the stored export and turns mouse input into a file that leaves the
 * program. setExport stores the name and the base64 text, and whether that text is empty decides
 * both what paint shows and whether the mouse does anything. A press that moves far enough is
 * handled in mouseDrag, which writes a temporary file and passes it to the desktop's drag
 * function; a shorter one ends in mouseUp and the save dialog. The `dragging` flag keeps the two
 * apart. Downloads go through saveDownload, leave the stored export alone and report back through
 * emitSaved.
 */
#include "ExportStrip.h"

#include "ExportFiles.h"
#include "FileDrag.h"
#include "codec/BridgeRecord.h"
#include "codec/WavBridgeCodec.h"
#include "desktop/ProductFonts.h"

namespace tamberlo
{
namespace
{

    /// The strip's texts are in the product's own typeface, never a system font, so the strip (and
    /// where the pill starts, which follows the lead text's width) looks the same on every machine.
    juce::Font stripFont (ProductFace face, float size, float kerning, float scale)
    {
        // Just the size follows the scale; the kerning value is the same at each scale.
        return productFont (face, size * scale, kerning);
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
        // Measuring with the drawing font makes the box fit its text, and the justification
        // decides on which side the 2 spare pixels fall.
        g.drawText (text, juce::Rectangle<float> (x, 0.0f, font.getStringWidthFloat (text) + 2.0f, height),
                    justification, false);
    }

    const juce::Colour gold (0xffe0a43b);

    /// The dialog's filter extension: from the last "." on, or the whole name without one.
    juce::String dialogExtension (const juce::String& name)
    {
        const auto dot = name.lastIndexOfChar ('.');
        return dot >= 0 ? name.substring (dot) : name;
    }

    constexpr int saveFileFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
} // namespace

// `desktop` is kept as a reference, so the functions are looked up in the caller's record at each
// use, not copied at construction.
ExportStrip::ExportStrip (DesktopServices& desktopServices, Emit emitToPage)
    : desktop (desktopServices), emit (std::move (emitToPage))
{
}

// An empty `base64` takes the strip back to its dark hint. The repaint also brings the mouse
// cursor up to date, since paint sets it.
void ExportStrip::setExport (const juce::String& filename, const juce::String& base64)
{
    exportFilename = filename;
    exportBase64 = base64;
    repaint();
}

void ExportStrip::paint (juce::Graphics& g)
{
    const float s = uiScale;
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const float cy = height / 2.0f;
    const bool ready = hasExport();
    const bool lit = ready && hover;

    if (ready)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d160c), 0.0f, 0.0f, juce::Colour (0xff141008), 0.0f,
                                                 height, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, height));
        // Alpha 0x12 is 18 of 255, a gold wash of about 7% that leaves the gradient visible.
        if (lit)
            g.fillAll (juce::Colour (0x12e0a43b));
    }
    else
    {
        g.fillAll (juce::Colour (0xff120e09));
    }

    // One pixel high at any scale, unlike the other sizes here, which are multiplied by `s`.
    g.setColour (ready ? juce::Colour (lit ? 0xcce0a43b : 0x73e0a43b) : juce::Colour (0x1aede6da));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, width, 1.0f));

    // Grip: two columns of three dots.
    const float d = 3.0f * s;
    g.setColour (ready ? (lit ? gold : gold.withAlpha ((juce::uint8) 217)) : juce::Colour (0xff4a3d28));
    // With s = 2 the dots are 6 wide, their columns start at 28 and 40, and their rows are centred
    // 12 apart around the middle.
    for (const float x : { 14.0f * s, 20.0f * s })
        for (const float rowY : { cy - 6.0f * s, cy, cy + 6.0f * s })
            g.fillEllipse (x, rowY - d / 2.0f, d, d);

    // Without an export the strip shows its parent's cursor, so it does not look draggable.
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
    // Starting 2 pixels further left makes up for the box being w2 + 2 wide; its right edge lands
    // on the margin.
    drawLabel (g, trailing, trailingFont, juce::Colour (0xffa3875a), width - 14.0f * s - w2 - 2.0f, height,
               juce::Justification::centredRight);

    // The file-name pill, only where it has room.
    const float x = 38.0f * s + 12.0f * s + w1;
    // At scale 1 with width 420, w1 = 120 and w2 = 110, x is 170 and free is 420 - 14 - 110 - 16 -
    // 170 = 110. At width 370 free is exactly 60, and the pill is left out.
    const float free = (width - 14.0f * s - w2) - 16.0f * s - x;
    if (free <= 60.0f * s)
        return;
    const auto nameFont = stripFont (ProductFace::regular, 11.0f, 0.0f, s);
    // With free = 110 the text may take 92: a name 40 wide gives a pill of 58, one 150 wide gives
    // 92 + 18 = 110.
    const float pill = juce::jmin (free - 18.0f * s, nameFont.getStringWidthFloat (exportFilename)) + 18.0f * s;
    const float top = cy - 11.0f * s;
    const float pillHeight = 22.0f * s;
    const float corner = 3.0f * s;
    g.setColour (juce::Colour (0x1fe0a43b));
    g.fillRoundedRectangle (x, top, pill, pillHeight, corner);
    g.setColour (juce::Colour (0x59e0a43b));
    // Moving the path in by half a pixel keeps the 1-pixel outline inside the fill; jmax keeps the
    // size from going negative.
    g.drawRoundedRectangle (x + 0.5f, top + 0.5f, juce::jmax (pill - 1.0f, 0.0f), juce::jmax (pillHeight - 1.0f, 0.0f),
                            corner, 1.0f);
    g.setFont (nameFont);
    g.setColour (juce::Colour (0xffede6da));
    // The text box is the pill less 9 on each side, and a name that does not fit is cut with an
    // ellipsis.
    g.drawText (exportFilename,
                juce::Rectangle<float> (x + 9.0f * s, top, juce::jmax (pill - 18.0f * s, 0.0f), pillHeight),
                juce::Justification::centredLeft, true);
}

void ExportStrip::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ExportStrip::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ExportStrip::mouseDrag (const juce::MouseEvent& event)
{
    // A press that ends up 3 across and 4 down has moved 5 and starts a drag; 3 across and 3 down
    // rounds to 4 and is still a click.
    if (dragging || ! hasExport() || juce::roundToInt (event.getDistanceFromDragStart()) < dragThresholdPx)
        return;

    // Decodes the base64 and writes a real file, since another program can take only a path. On
    // failure `dragging` stays false, and the next move of the same press tries again.
    const auto file = writeDragFile (desktop.temp, exportFilename, exportBase64);
    if (! file.has_value() || file->getFullPathName().isEmpty())
        return;

    // Has to come before dragFile: if the end callback ran during that call, setting the flag
    // afterwards would leave it stuck at true.
    dragging = true;
    // Weak on purpose: the callback may come when the strip is gone, and then finds a null
    // pointer.
    const juce::Component::SafePointer<ExportStrip> safe (this);
    // An unset dragFile function counts as a drag that did not start.
    const bool started = desktop.dragFile
                         && desktop.dragFile (*file, *this,
                                              [safe]
                                              {
                                                  if (safe != nullptr)
                                                      safe->dragging = false;
                                              });
    // With no drag running, the flag must go back at once, or the strip would ignore further drags
    // and clicks.
    if (! started)
        dragging = false;
}

void ExportStrip::mouseUp (const juce::MouseEvent& event)
{
    if (dragging)
        return;
    // If the drag's end has already cleared `dragging`, the distance still keeps a release far
    // from the press from opening the dialog.
    if (juce::roundToInt (event.getDistanceFromDragStart()) < dragThresholdPx && hasExport())
        saveExportViaDialog();
}

void ExportStrip::saveExportViaDialog()
{
    if (exportBase64.isEmpty())
        return;
    const auto name = legalSingleFileName (exportFilename.isNotEmpty() ? exportFilename : "groove.mid");
    // Copies the base64 text into the callback, so a setExport call while the dialog is open does
    // not change what gets written.
    openDialog ({ "Save groove", desktop.desktop.getChildFile (name), "*" + dialogExtension (name), saveFileFlags },
                [text = exportBase64] (const juce::Array<juce::File>& chosen)
                {
                    if (chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
                        return;
                    juce::MemoryBlock bytes;
                    // The decoding has to succeed before the chosen file is replaced; otherwise
                    // the file is not touched.
                    if (decodeBase64Strict (text, bytes))
                        chosen.getFirst().replaceWithData (bytes.getData(), bytes.getSize());
                });
}

void ExportStrip::saveDownload (const juce::String& fileName, juce::MemoryBlock bytes)
{
    const auto legal = legalSingleFileName (fileName);
    if (desktop.home.getFullPathName().isNotEmpty())
    {
        // Gives nothing when Downloads is missing or the write fails, and control falls through to
        // the dialog. The chosen name can differ from `legal`: "loop(3).wav" becomes "loop(4).wav"
        // when it exists.
        if (const auto written = writeWithoutOverwriting (desktop.home.getChildFile ("Downloads"), legal, bytes))
        {
            emitSaved (true, written->getFileName(), written->getFullPathName());
            return;
        }
    }

    // Capturing plain `this` relies on openDialog below, which runs the callback only while the
    // strip exists. The bytes are moved in because the parameter ends with this call.
    openDialog ({ "Save " + legal, desktop.desktop.getChildFile (legal), "*" + dialogExtension (legal), saveFileFlags },
                [this, bytes = std::move (bytes)] (const juce::Array<juce::File>& chosen)
                {
                    // Cancelling sends the page nothing, so it must not wait for a "zkSaved" after
                    // each download.
                    if (chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
                        return;
                    const auto& file = chosen.getFirst();
                    // Replaces a file already at the chosen path, unlike the Downloads route; a
                    // failed write is reported with ok = false.
                    const bool ok = file.replaceWithData (bytes.getData(), bytes.getSize());
                    emitSaved (ok, file.getFileName(), file.getFullPathName());
                });
}

void ExportStrip::emitSaved (bool ok, const juce::String& fileName, const juce::String& fullPath)
{
    emit ("zkSaved", makeRecord ({ { "ok", ok }, { "filename", fileName }, { "path", fullPath } }));
}

void ExportStrip::openDialog (const DesktopServices::Dialog& dialog, DesktopServices::DialogDone done)
{
    // Without a dialog function `done` never runs, so nothing is saved and no event is sent.
    if (! desktop.openDialog)
        return;
    const juce::Component::SafePointer<ExportStrip> safe (this);
    // Wraps `done` so that the check for a living strip is made in one place for both callers, at
    // the time the dialog closes and not when it opens.
    desktop.openDialog (dialog,
                        [safe, done = std::move (done)] (const juce::Array<juce::File>& chosen)
                        {
                            if (safe != nullptr)
                                done (chosen);
                        });
}

} // namespace tamberlo
