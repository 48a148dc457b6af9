#pragma once

// The WAV and base64 codecs live in codec/ (the processor uses them too, and names nothing of
// the bridge); this name stays for code that still includes it from here.
#include "codec/WavBridgeCodec.h"
