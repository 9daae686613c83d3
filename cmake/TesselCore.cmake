# The static core: JUCE's modules and all of Tessel's own code, compiled once and linked into
# every deliverable, the tests and the benchmark.

# JUCE configuration shared by every translation unit that includes a JUCE header. These must be
# identical in the core and in every plug-in wrapper, or JUCE's classes get different layouts.
add_library(tessel_juce_config INTERFACE)
target_compile_definitions(tessel_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_MODULE_AVAILABLE_juce_gui_basics=1
    JUCE_MODULE_AVAILABLE_juce_gui_extra=1
    JUCE_MODULE_AVAILABLE_juce_audio_basics=1
    JUCE_MODULE_AVAILABLE_juce_audio_formats=1
    JUCE_MODULE_AVAILABLE_juce_audio_processors=1
    JUCE_MODULE_AVAILABLE_juce_dsp=1
    LINUX=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
target_include_directories(tessel_juce_config INTERFACE
    "${JUCE_MODULES_DIR}"
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The plug-in build flags that juce_add_plugin gives its own targets for a VST3-only plug-in.
# The core and the test programs use the same values, so all of them agree with the wrappers.
add_library(tessel_plugin_flags INTERFACE)
target_compile_definitions(tessel_plugin_flags INTERFACE
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_LV2=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_VST=0
    JucePlugin_Build_VST3=1
    JucePlugin_Enable_ARA=0
    JUCE_STANDALONE_APPLICATION=0)

file(GLOB TSL_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/framework/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/models/drive/*.cpp"
    "${CMAKE_SOURCE_DIR}/models/time/*.cpp")
# The entry point is compiled into each deliverable with that deliverable's model URI.
list(FILTER TSL_CORE_SOURCES EXCLUDE REGEX "/framework/PluginEntry\\.cpp$")

add_library(tessel_core STATIC ${TSL_CORE_SOURCES})
target_include_directories(tessel_core PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_options(tessel_core PRIVATE -Wall -Wextra -Wno-unused-parameter)
# JUCE's modules are linked privately so that their sources are compiled here once and never
# again in a consumer; the consumers get the headers and configuration through tessel_juce_config.
target_link_libraries(tessel_core
    PUBLIC
        tessel_juce_config
    PRIVATE
        tessel_plugin_flags
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_gui_extra
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

if(EXISTS "${CMAKE_SOURCE_DIR}/editor/artwork/CMakeLists.txt")
    add_subdirectory("${CMAKE_SOURCE_DIR}/editor/artwork")
    # The editor's embedded pictures (JUCE binary data); they reach every consumer of the core.
    target_link_libraries(tessel_core PRIVATE tessel_artwork)
endif()
