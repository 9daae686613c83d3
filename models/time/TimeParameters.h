#pragma once

#include "models/drive/DriveParameters.h"

namespace tsl::timeParameters
{
// Choices, switches and themes are made the same way for every pedal.
using driveParameters::choice;
using driveParameters::toggle;

// A time pedal's own control: its own range {start, end, step, skew} and version hint 1.
inline std::unique_ptr<juce::AudioParameterFloat> ranged (const juce::String& id, const juce::String& name, float start,
                                                          float end, float step, float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (start, end, step, skew), defaultValue);
}

// The face that the delay, chorus, flanger and reverb pedals share: dark body, orange accent,
// cream lettering.
inline EditorTheme theme (const juce::String& title, const juce::String& subtitle, const juce::String& circuitLabel)
{
    return driveParameters::theme (title, subtitle, circuitLabel,
                                   { 0xff28231a, 0xff1b1711, 0xffe0491f, 0xffede7d9, 0xffb8ae99, 0xff1d1912, 0xffede7d9 });
}
} // namespace tsl::timeParameters
