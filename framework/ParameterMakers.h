#pragma once

#include "editor/EditorRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>

// Makers of the models' own parameters and editor themes, so that every pedal declares them
// the same way. Every parameter carries version hint 1.
namespace tsl::parameterMakers
{
// A continuous control over its own range {start, end, step, skew}.
inline std::unique_ptr<juce::AudioParameterFloat> ranged (const juce::String& id, const juce::String& name, float start,
                                                          float end, float step, float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (start, end, step, skew), defaultValue);
}

// A pedal knob: 0..10 in 0.05 steps.
inline std::unique_ptr<juce::AudioParameterFloat> knob (const juce::String& id, const juce::String& name, float defaultValue)
{
    return ranged (id, name, 0.0f, 10.0f, 0.05f, 1.0f, defaultValue);
}

inline std::unique_ptr<juce::AudioParameterChoice> choice (const juce::String& id, const juce::String& name,
                                                           const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

inline std::unique_ptr<juce::AudioParameterBool> toggle (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

// Theme of a pedal face from its three text lines and seven ARGB colours.
inline EditorTheme theme (const juce::String& title, const juce::String& subtitle, const juce::String& circuitLabel,
                          const std::array<std::uint32_t, 7>& argb)
{
    EditorTheme t;
    t.title = title;
    t.subtitle = subtitle;
    t.circuitLabel = circuitLabel;
    for (size_t i = 0; i < argb.size(); ++i)
        t.colours[i] = juce::Colour (argb[i]);
    return t;
}
} // namespace tsl::parameterMakers
