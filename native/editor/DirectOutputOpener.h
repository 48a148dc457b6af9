#pragma once

class SablewickProcessor;

namespace tamberlo
{

/// Opens the system's default audio output for the processor's direct output: the first device
/// type (ASIO and exclusive-mode types skipped) whose default output device can be created,
/// reports a usable rate and buffer size, opens with outputs 0 and 1 and no inputs, and starts
/// with the processor's DirectOut callback. The device and its type are handed to the processor.
/// Returns false, holding nothing, when no type gives a running device.
///
/// Message thread.
bool openDirectOutput (SablewickProcessor& processor);

} // namespace tamberlo
