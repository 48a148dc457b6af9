#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SablewickProcessor;

/// The plugin window. For now a plain panel at the base size of 1020 × 810; the embedded page
/// takes its place once the web view lands.
///
/// Message thread.
class SablewickEditor : public juce::AudioProcessorEditor
{
public:
    explicit SablewickEditor (SablewickProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SablewickEditor)
};
