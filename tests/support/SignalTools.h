#pragma once

// Small measurement tools shared by the processing tests: test signals, levels, tone
// magnitudes by correlation, delays by cross-correlation, and a way to drive a processor in
// blocks the way a host does.

#include "framework/BuiltInModuleBase.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tsl::test
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, double amplitude = 0.5)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (int n = 0; n < numSamples; ++n)
        out[static_cast<size_t> (n)] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * n / sampleRate));
    return out;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

inline double peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (static_cast<double> (x[i])));
    return p;
}

// Amplitude of the component at `frequency` over [from, to); exact when the span holds a
// whole number of periods.
inline double toneAmplitude (const std::vector<float>& x, double frequency, double sampleRate,
                             size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (to - from);
}

inline double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-30)); }

// Lag (in samples, 0..maxLag) at which `y` best matches `x`.
inline int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t> (lag) < y.size() && i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * y[i + static_cast<size_t> (lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Sets a parameter by its value in its own units (dB, percent, knob position, choice index).
inline void setParameter (BuiltInModuleBase& module, const juce::String& id, float value)
{
    auto* parameter = module.getParameterState().getParameter (id);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Prepares a processor for a channel count the way a host does (layout first).
inline void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Runs a mono signal through the processor (same signal on every channel) in blocks and returns
// channel 0 of the output.
inline std::vector<float> processSignal (juce::AudioProcessor& processor, const std::vector<float>& input,
                                         int blockSize, int channels = 2)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (static_cast<size_t> (blockSize), input.size() - start));
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input[start + static_cast<size_t> (i)]);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            output[start + static_cast<size_t> (i)] = buffer.getSample (0, i);
    }
    return output;
}
} // namespace tsl::test
