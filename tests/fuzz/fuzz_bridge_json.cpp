// The bridge JSON reader: any text the page (or something posing as it) sends.
//
// A text that reads is written again; what is written must read back to the same text.

#include "FuzzSupport.h"
#include "webview/BridgeJson.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tamberlo::webview;
    const auto value = bridgeJson::read (reinterpret_cast<const char*> (data), size);
    if (value.isVoid())
        return 0;
    const auto written = bridgeJson::write (value);
    const auto again = bridgeJson::read (written.data(), written.size());
    FUZZ_CHECK (! again.isVoid() || written == "null");
    FUZZ_CHECK (bridgeJson::write (again) == written);
    return 0;
}
