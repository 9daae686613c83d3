#pragma once

// Loading the built bundles through JUCE's VST3 hosting, as a DAW does.

#include "BuiltDeliverables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace tsl::test
{
// How gtest shows a deliverable (in failure messages and in the test listing that ctest reads).
inline void PrintTo (const BuiltDeliverable& d, std::ostream* os) { *os << d.displayName; }
} // namespace tsl::test

namespace tsl::hosttest
{
// Name of a test instantiated for a deliverable: its display name in letters and digits only
// ("Tessel SD-1" gives "TesselSD1"), which gtest accepts as a name.
inline std::string deliverableTestName (const testing::TestParamInfo<tsl::test::BuiltDeliverable>& info)
{
    return juce::String (info.param.displayName)
        .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        .toStdString();
}

inline juce::File bundleFor (const tsl::test::BuiltDeliverable& d)
{
    return juce::File (tsl::test::bundleDirectory).getChildFile (juce::String (d.displayName) + ".vst3");
}

inline juce::File sharedObjectFor (const tsl::test::BuiltDeliverable& d)
{
    return bundleFor (d).getChildFile ("Contents/x86_64-linux").getChildFile (juce::String (d.displayName) + ".so");
}

inline juce::OwnedArray<juce::PluginDescription> scanBundle (const tsl::test::BuiltDeliverable& d)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundleFor (d).getFullPathName());
    return found;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const tsl::test::BuiltDeliverable& d,
                                                              double sampleRate = 48000.0, int blockSize = 512)
{
    auto found = scanBundle (d);
    if (found.isEmpty())
        return nullptr;

    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    return manager.createPluginInstance (*found[0], sampleRate, blockSize, error);
}

// Lets the plug-in's asynchronous notifications (latency, restart requests) reach the host.
inline void pumpMessages (int milliseconds = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline bool isDriveModel (const juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == "Oversampling")
            return true;
    return false;
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

// Runs `blocks` blocks of a 220 Hz sine through the plug-in and returns the largest magnitude
// seen; -1 when any sample was not finite.
inline float runSine (juce::AudioPluginInstance& plugin, int channels, int blockSize, int blocks, double sampleRate = 48000.0)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    long n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const float x = 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / sampleRate));
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, x);
        }
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                if (! std::isfinite (y))
                    return -1.0f;
                peak = std::max (peak, std::abs (y));
            }
    }
    return peak;
}
} // namespace tsl::hosttest
