#include "MakerServers.h"

#ifndef TAMBERLO_API_BASE_URL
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

} // namespace tamberlo
