#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace tsl
{
// What a model tells the shared pedal editor about its face. Plain values only: text, colours
// and parameter IDs, never pointers into the processor.
struct EditorTheme
{
    juce::String title;        // pedal name, in capitals
    juce::String subtitle;     // one technical line under the title
    juce::String circuitLabel; // "CIRCUIT <year>" line above the title

    // 0 body, 1 body shade, 2 accent, 3 primary text, 4 secondary text, 5 knob body, 6 highlight
    std::array<juce::Colour, 7> colours;
};

struct KnobSpec
{
    juce::String paramId;
    juce::String label;
    juce::String suffix;
};

struct SwitchSpec
{
    juce::String paramId;
    juce::String label;
    bool isToggle = false; // true: Boolean parameter as a toggle button; false: choice as a combo box
};

struct EditorSpec
{
    EditorTheme theme;
    std::vector<KnobSpec> knobs;
    std::vector<SwitchSpec> switches;
};
} // namespace tsl
