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
    /// The page's own addresses (plug-ins page, manual, feedback page, support) are built into
    /// the page; an environment variable of the same name overrides one at run time. Returns
    /// those set, as query parameters for the page's address ("NAME=escaped&…"), or "".
    static juce::String pageAddressOverrides();
};

} // namespace tamberlo
