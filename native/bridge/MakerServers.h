#pragma once

#include <juce_core/juce_core.h>

namespace tamberlo
{

/// The maker's servers: fixed at build time (TAMBERLO_API_BASE_URL, TAMBERLO_DOWNLOAD_SERVER_URL),
/// overridden by the environment variables of the same names (development and tests). Read on
/// each call, so a request started after a change sees it. Any thread.
class MakerServers
{
public:
    /// The API server that "apiPost" and the "korvexapi/" paths reach; no trailing "/".
    static juce::String apiBaseUrl();
    /// The download server behind "versions.json"; no trailing "/".
    static juce::String downloadServerUrl();
};

} // namespace tamberlo
