/*
 * Runs the GoogleTest tests with the fresh environment made before JUCE starts and removed after
 * it stops.
 */
#include "FreshMachine.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const tamberlo::test::FreshMachine machine (TAMBERLO_FONT_DIR);
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
