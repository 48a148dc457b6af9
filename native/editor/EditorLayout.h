#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace tamberlo
{

/// Where the editor's two children go for an editor of `width` × `height` pixels: the export
/// strip along the bottom, 34 pixels at the base size of 1020 × 810 and scaled with the smaller
/// of the two ratios, and the web view above it.
struct EditorLayout
{
    static constexpr int baseWidth = 1020;
    static constexpr int baseHeight = 810;
    static constexpr int baseStripHeight = 34;

    float uiScale = 1.0f;
    juce::Rectangle<int> webView, strip;

    static EditorLayout forSize (int width, int height) noexcept
    {
        EditorLayout layout;
        layout.uiScale = juce::jmin ((float) width / (float) baseWidth, (float) height / (float) baseHeight);
        // nearbyint rounds halves to even in the default rounding mode: 42.5 → 42.
        const int stripHeight = juce::jmin ((int) std::nearbyint (layout.uiScale * (float) baseStripHeight), height);
        layout.strip = { 0, height - stripHeight, width, stripHeight };
        layout.webView = { 0, 0, width, height - stripHeight };
        return layout;
    }
};

} // namespace tamberlo
