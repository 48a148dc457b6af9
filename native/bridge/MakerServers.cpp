/*
 * Resolves addresses from the process environment at the moment of the call. The two server
 * getters share one lookup that falls back to text compiled in, while the page overrides have no
 * fallback here and are simply left out when unset.
 */
#include "MakerServers.h"

#ifndef TAMBERLO_API_BASE_URL
// Used only when the build has not already defined the macro.
#define TAMBERLO_API_BASE_URL "https://api.sablewick.example"
#endif
#ifndef TAMBERLO_DOWNLOAD_SERVER_URL
#define TAMBERLO_DOWNLOAD_SERVER_URL "https://download.sablewick.example"
#endif

namespace tamberlo
{
namespace
{
    juce::String settingOrEnvironment (const char* variable, const char* builtIn)
    {
        // A variable that is set but empty counts as unset, so it cannot blank out the built-in
        // address.
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
        return value.isNotEmpty() ? value : juce::String (builtIn);
    }
} // namespace

juce::String MakerServers::apiBaseUrl()
{
    return settingOrEnvironment ("TAMBERLO_API_BASE_URL", TAMBERLO_API_BASE_URL);
}

juce::String MakerServers::downloadServerUrl()
{
    return settingOrEnvironment ("TAMBERLO_DOWNLOAD_SERVER_URL", TAMBERLO_DOWNLOAD_SERVER_URL);
}

juce::String MakerServers::pageAddressOverrides()
{
    // The page checks each value itself (http(s) only; a plain e-mail address for support).
    constexpr const char* names[] = { "TAMBERLO_PLUGINS_PAGE_URL", "TAMBERLO_MANUAL_URL", "TAMBERLO_FEEDBACK_URL",
                                      "TAMBERLO_SUPPORT_ADDRESS" };
    constexpr int longestValue = 2048;
    juce::StringArray parameters;
    for (const auto* name : names)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        // An over-long value is dropped whole, not cut. Length is measured before escaping, which
        // also encodes "&" and "=" so a value cannot split into extra parameters.
        if (value.isNotEmpty() && value.length() <= longestValue)
            parameters.add (juce::String (name) + "=" + juce::URL::addEscapeChars (value, true));
    }
    return parameters.joinIntoString ("&");
}

} // namespace tamberlo
