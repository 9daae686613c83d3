# One thin VST3 target per deliverable whose model exists. Each adds only the plug-in client
# (compiled by juce_add_plugin into the wrapper) and the entry point with its model URI.

set(TSL_BUILT_DELIVERABLES "")
set(TSL_EXPORTS_MAP "${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")

foreach(row IN LISTS TSL_DELIVERABLES)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 display_name)
    list(GET fields 1 plugin_code)
    list(GET fields 2 model_uri)
    list(GET fields 3 model_source)

    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/models/${model_source}.cpp")
        continue()
    endif()

    set(target "tsl_${plugin_code}")
    juce_add_plugin(${target}
        PRODUCT_NAME "${display_name}"
        PLUGIN_NAME "${display_name}"
        DESCRIPTION "${display_name}"
        COMPANY_NAME "Kestrune"
        COMPANY_WEBSITE "https://kestrune.example/tessel"
        COMPANY_EMAIL ""
        VERSION 0.6.0
        PLUGIN_MANUFACTURER_CODE Kstn
        PLUGIN_CODE ${plugin_code}
        FORMATS VST3
        VST3_CATEGORIES Fx
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # Bundles land in <build>/VST3/<display name>.vst3
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/framework/PluginEntry.cpp")
    target_compile_definitions(${target} PRIVATE TSL_MODEL_URI="${model_uri}")
    target_link_libraries(${target} PUBLIC tessel_core)

    # Only the VST3 entry points leave the bundle; every other symbol, those of the static
    # libraries included, stays private so that bundles never clash inside one host process.
    target_link_options(${target}_VST3 PRIVATE
        "-Wl,--version-script=${TSL_EXPORTS_MAP}"
        "-Wl,--exclude-libs,ALL")
    set_property(TARGET ${target}_VST3 APPEND PROPERTY LINK_DEPENDS "${TSL_EXPORTS_MAP}")

    list(APPEND TSL_BUILT_DELIVERABLES "${display_name}|${plugin_code}|${model_uri}")
endforeach()

add_custom_target(tessel_bundles)
foreach(row IN LISTS TSL_BUILT_DELIVERABLES)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 1 plugin_code)
    add_dependencies(tessel_bundles tsl_${plugin_code}_VST3)
endforeach()

set(TSL_BUNDLE_DIR "${CMAKE_BINARY_DIR}/VST3")
