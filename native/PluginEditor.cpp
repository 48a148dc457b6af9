/*
 * Opens the window at 1020 by 810, resizable from two thirds to three times that size, and paints
 * the product name centred on near-black.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"

SablewickEditor::SablewickEditor (SablewickProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    setResizable (true, true);
    setResizeLimits (680, 540, 3060, 2430);
    setSize (1020, 810);
}

void SablewickEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414));
    g.setColour (juce::Colour (0xfff2f2f2));
    g.setFont (28.0f);
    g.drawText (SablewickProcessor::productName, getLocalBounds(), juce::Justification::centred);
}
