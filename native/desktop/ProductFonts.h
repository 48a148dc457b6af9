#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamberlo
{

/// The weights of the product's typeface that the native side draws with.
enum class ProductFace
{
    regular, ///< Archivo, weight 400
    bold     ///< Archivo, weight 700
};

/// The product's typeface, made from the bytes compiled into the program: loaded once per
/// process, on first use, and never looked up among the system's fonts, so the text the native
/// side draws (and its width) is the same on every machine. It covers the Latin range;
/// characters outside it are drawn with the framework's fallback typeface.
///
/// Any thread (the loading is thread-safe); text is drawn on the message thread.
juce::Typeface::Ptr productTypeface (ProductFace face);

/// A font of `face`, `height` pixels high, with `kerning` extra space between characters as a
/// fraction of the height.
juce::Font productFont (ProductFace face, float height, float kerning = 0.0f);

} // namespace tamberlo
