#pragma once

#include <juce_core/juce_core.h>

class SablewickProcessor;

namespace tamberlo
{

/// The record of one "zkFromNative" state push, its fields in their fixed order; "peaks" only
/// while a take runs. Message thread; reads the processor's atomics without locks.
juce::var makeStatePush (const SablewickProcessor& processor, int captureId, bool previewSilent);

} // namespace tamberlo
