#include "framework/PedalProcessorBase.h"

#include "dsp/SampleSanitizer.h"
#include "framework/ModuleSupport.h"
#include "framework/ParameterMakers.h"

#include <cmath>
#include <emmintrin.h>

namespace tsl
{
namespace
{
    juce::String uriFromName (const juce::String& name)
    {
        return "tsl://" + name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
    }

    double flooredRate (double rate)
    {
        return rate >= 8000.0 ? rate : 8000.0; // a NaN rate also gives 8000
    }

    int smootherSteps (double rate)
    {
        return static_cast<int> (std::floor (0.015 * rate));
    }
} // namespace

PedalProcessorBase::PedalProcessorBase (juce::String name,
                                        juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                        int defaultIndex,
                                        juce::String uri,
                                        juce::String categoryName)
    : ModuleProcessorBase (name, uri.isNotEmpty() ? uri : uriFromName (name), categoryName, "TesselState", std::move (layout)),
      defaultOversamplingIndex (defaultIndex)
{
    osModeValue = parameters.getRawParameterValue ("os_mode");
}

void PedalProcessorBase::addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                              int defaultIndex)
{
    addSharedParameters (layout, "Dry/Wet Mix", 100.0f);
    layout.add (parameterMakers::choice ("os_mode", "Oversampling", { "2x", "4x", "8x" }, juce::jlimit (0, 2, defaultIndex)));
}

int PedalProcessorBase::readOversamplingIndex() const
{
    if (osModeValue == nullptr)
        return defaultOversamplingIndex;

    return juce::jlimit (0, 2, static_cast<int> (std::lround (osModeValue->load (std::memory_order_relaxed))));
}

void PedalProcessorBase::reportLatency()
{
    const auto& os = oversamplers[static_cast<size_t> (juce::jlimit (0, 2, oversamplingIndex))];
    setLatencySamples (os != nullptr ? static_cast<int> (std::lround (os->getLatencyInSamples())) : 0);
}

void PedalProcessorBase::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = flooredRate (newSampleRate);
    const int n = juce::jmax (1, getTotalNumOutputChannels());
    numChannels = n;
    const int blockLength = juce::jmax (64, maximumExpectedSamplesPerBlock);

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<double>> (
            static_cast<size_t> (n), i + 1, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[i]->initProcessing (static_cast<size_t> (blockLength));
    }

    for (auto& os : oversamplers)
        os->reset();

    if (wetBuffer.getNumChannels() != n || wetBuffer.getNumSamples() != blockLength)
    {
        wetBuffer.setSize (n, blockLength, false, false, true);
        wetBuffer.clear();
    }

    const int steps = smootherSteps (sampleRate);
    inputGain.reset (steps);
    outputGain.reset (steps);
    mixLevel.reset (steps);

    oversamplingIndex = readOversamplingIndex();
    prepareModel (oversamplingFactor (oversamplingIndex) * sampleRate, sampleRate, n);
    reportLatency();
}

void PedalProcessorBase::releaseResources()
{
    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();

    resetModel();
}

void PedalProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = juce::jmin (wetBuffer.getNumChannels(), buffer.getNumChannels());
    const int s = buffer.getNumSamples();

    // Nothing is prepared yet, or there is nothing to do.
    if (n <= 0 || s <= 0)
        return;

    float inPeak = 0.0f;
    for (int c = 0; c < n; ++c)
        inPeak = juce::jmax (inPeak, buffer.getMagnitude (c, 0, s));
    inputPeak.store (inPeak, std::memory_order_relaxed);

    const bool bypassed = bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) >= 0.5f;

    const int index = readOversamplingIndex();
    if (index != oversamplingIndex)
    {
        oversamplingIndex = index;
        prepareModel (oversamplingFactor (index) * sampleRate, sampleRate, n);
        for (auto& os : oversamplers)
            if (os != nullptr)
                os->reset();
        reportLatency();
    }

    updateModel (oversamplingFactor (index) * sampleRate, sampleRate);

    if (bypassed)
    {
        if (processesBypassedAudio())
        {
            for (int c = 0; c < n; ++c)
            {
                // The bypass path has filter state of its own: one upstream NaN reaching it
                // would silence the pedal for the rest of the session.
                auto* samples = buffer.getWritePointer (c);
                for (int k = 0; k < s; ++k)
                    samples[k] = static_cast<float> (sanitizeSample (processBypassedSample (c, sanitizeSample (static_cast<double> (samples[k])))));
            }
        }

        float outPeak = 0.0f;
        for (int c = 0; c < n; ++c)
            outPeak = juce::jmax (outPeak, buffer.getMagnitude (c, 0, s));
        outputPeak.store (outPeak, std::memory_order_relaxed);
        return;
    }

    const float inDb = readParameter (inGainValue, 0.0f);
    const float outDb = readParameter (outGainValue, 0.0f);
    const float mixPercent = readParameter (mixValue, 100.0f);
    inputGain.setTargetValue (std::pow (10.0, static_cast<double> (inDb) / 20.0));
    outputGain.setTargetValue (std::pow (10.0, static_cast<double> (outDb) / 20.0));
    mixLevel.setTargetValue (juce::jlimit (0.0, 1.0, static_cast<double> (mixPercent) * 0.01));

    // A host block longer than the prepared maximum is processed in consecutive chunks that fit
    // the work buffers, so nothing is allocated and nothing passes unprocessed.
    const int chunkLength = wetBuffer.getNumSamples();
    float outPeak = 0.0f;
    for (int start = 0; start < s; start += chunkLength)
        outPeak = juce::jmax (outPeak, processEngagedChunk (buffer, n, start, juce::jmin (chunkLength, s - start)));

    outputPeak.store (outPeak, std::memory_order_relaxed);
}

void PedalProcessorBase::processModelBlock (double* const* channels, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < numSamples; ++k)
            channels[c][k] = sanitizeSample (processModelSample (c, channels[c][k]));
}

float PedalProcessorBase::processEngagedChunk (juce::AudioBuffer<float>& buffer, int n, int start, int length)
{
    // Raw channel pointers: the buffers' per-sample accessors mark the buffer as not clear on
    // every write, which costs more than the copy itself. Only mono and stereo layouts are
    // accepted, so n is at most 2. The host buffer keeps the dry input until the mix below
    // overwrites it sample by sample, so the mix reads it from there.
    std::array<float*, 2> io {};
    std::array<double*, 2> wet {};
    for (int c = 0; c < n; ++c)
    {
        const auto i = static_cast<size_t> (c);
        io[i] = buffer.getWritePointer (c, start);
        wet[i] = wetBuffer.getWritePointer (c);
    }

    // Upstream garbage is zeroed before it can reach the oversampler's or the model's state;
    // otherwise one NaN would silence the wet path until the next prepare. A stereo pair's two
    // samples go through together; a trim that is not moving is read once.
    const auto input = [&io, n] (int k) {
        return n == 2 ? DoublePair { static_cast<double> (io[0][k]), static_cast<double> (io[1][k]) }
                      : DoublePair { static_cast<double> (io[0][k]), 0.0 };
    };
    const auto storeWet = [&wet, n] (int k, DoublePair w) {
        wet[0][k] = w[0];
        if (n == 2)
            wet[1][k] = w[1];
    };
    if (inputGain.isSmoothing())
    {
        for (int k = 0; k < length; ++k)
            storeWet (k, sanitizeSample (input (k) * inputGain.getNextValue()));
    }
    else
    {
        const double g = inputGain.getTargetValue();
        for (int k = 0; k < length; ++k)
            storeWet (k, sanitizeSample (input (k) * g));
    }

    const auto& os = oversamplers[static_cast<size_t> (juce::jlimit (0, 2, oversamplingIndex))];
    if (os != nullptr)
    {
        auto wetBlock = juce::dsp::AudioBlock<double> (wetBuffer).getSubsetChannelBlock (0, static_cast<size_t> (n))
                            .getSubBlock (0, static_cast<size_t> (length));
        auto upsampled = os->processSamplesUp (wetBlock);

        std::array<double*, 2> channelPointers {};
        const int numUpsampled = juce::jmin (2, static_cast<int> (upsampled.getNumChannels()));
        for (int c = 0; c < numUpsampled; ++c)
            channelPointers[static_cast<size_t> (c)] = upsampled.getChannelPointer (static_cast<size_t> (c));
        processModelBlock (channelPointers.data(), numUpsampled, static_cast<int> (upsampled.getNumSamples()));

        os->processSamplesDown (wetBlock);
    }

    // The mix, the output trim and the peak, both channels at once; the peak is taken of the
    // float samples written, as the meter shows them.
    __m128 peak = _mm_setzero_ps();
    const auto mixAndStore = [&] (int k, double h, double w) {
        const DoublePair dry = input (k);
        const DoublePair processed = n == 2 ? DoublePair { wet[0][k], wet[1][k] } : DoublePair { wet[0][k], 0.0 };
        const DoublePair y = sanitizeSample (((1.0 - w) * dry + w * processed) * h);
        const __m128 out = _mm_cvtpd_ps ((__m128d) y);
        _mm_store_ss (io[0] + k, out);
        if (n == 2)
            _mm_store_ss (io[1] + k, _mm_shuffle_ps (out, out, 1));
        peak = _mm_max_ps (peak, _mm_andnot_ps (_mm_set1_ps (-0.0f), out));
    };
    if (outputGain.isSmoothing() || mixLevel.isSmoothing())
    {
        for (int k = 0; k < length; ++k)
        {
            const double h = outputGain.getNextValue();
            const double w = mixLevel.getNextValue();
            mixAndStore (k, h, w);
        }
    }
    else
    {
        const double h = outputGain.getTargetValue();
        const double w = mixLevel.getTargetValue();
        for (int k = 0; k < length; ++k)
            mixAndStore (k, h, w);
    }

    return juce::jmax (_mm_cvtss_f32 (peak), _mm_cvtss_f32 (_mm_shuffle_ps (peak, peak, 1)));
}
} // namespace tsl
