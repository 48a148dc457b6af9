# Shared JUCE settings for the plugin and for the library the tests link.

set(TAMBERLO_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_gui_extra
    juce::juce_gui_basics
    juce::juce_graphics
    juce::juce_events
    juce::juce_data_structures
    juce::juce_core)

# The maker's servers, fixed at build time (TAMBERLO_API_BASE_URL and TAMBERLO_DOWNLOAD_SERVER_URL
# in the environment override them at run time, for development and tests).
set(TAMBERLO_API_BASE_URL "https://api.sablewick.example" CACHE STRING "Base URL of the maker's API server")
set(TAMBERLO_DOWNLOAD_SERVER_URL "https://download.sablewick.example" CACHE STRING
    "Base URL of the maker's download server")
# The maker's pages and support address: empty (not configured) unless set; the page then
# offers no control that would open them. The same names in the environment override them at
# run time on the native side; the page takes run-time overrides from its address's query.
set(TAMBERLO_PLUGINS_PAGE_URL "" CACHE STRING "Address of the maker's plug-ins (download) page")
set(TAMBERLO_MANUAL_URL "" CACHE STRING "Address of the product's manual")
set(TAMBERLO_FEEDBACK_URL "" CACHE STRING "Address of the maker's feedback page")
set(TAMBERLO_SUPPORT_ADDRESS "" CACHE STRING "Where crash reports go (e-mail or web address)")

# JACK: the framework loads libjack at run time (no link dependency); without a running server
# the device list simply has no JACK devices.
set(TAMBERLO_JUCE_DEFINITIONS
    JUCE_JACK=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# JUCE modules are interface libraries whose sources compile into every target that
# links them. The tests share one compiled copy: this static library holds the modules
# and re-exports only their include paths and definitions.
function(tamberlo_add_juce_library target)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
  add_library(${target} STATIC)
  target_link_libraries(${target}
    PRIVATE ${TAMBERLO_JUCE_MODULES} juce::juce_recommended_config_flags
    PUBLIC PkgConfig::JUCE_SYSTEM_LIBS)
  target_compile_definitions(${target} PUBLIC ${TAMBERLO_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
  foreach(module IN LISTS TAMBERLO_JUCE_MODULES)
    target_include_directories(${target} SYSTEM PUBLIC
      $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PUBLIC
      $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
endfunction()
