#pragma once

#include "framework/ParameterMakers.h"

namespace tsl::timeParameters
{
// The face that the delay, chorus, flanger and reverb pedals share: dark body, orange accent,
// cream lettering.
inline EditorTheme theme (const juce::String& title, const juce::String& subtitle, const juce::String& circuitLabel)
{
    return parameterMakers::theme (title, subtitle, circuitLabel,
                                   { 0xff28231a, 0xff1b1711, 0xffe0491f, 0xffede7d9, 0xffb8ae99, 0xff1d1912, 0xffede7d9 });
}
} // namespace tsl::timeParameters
