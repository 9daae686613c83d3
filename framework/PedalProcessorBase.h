#pragma once

#include "dsp/DoublePair.h"
#include "framework/ModuleProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace tsl
{
// Processor base of the drive models: buses, shared parameters, 2x/4x/8x oversampling with
// latency reporting, smoothed trims and dry/wet mix, bypass, sanitising and level meters around
// the model's hooks. A model only ever sees one channel's oversampled samples in double precision.
class PedalProcessorBase : public ModuleProcessorBase
{
public:
    PedalProcessorBase (juce::String name,
                        juce::AudioProcessorValueTreeState::ParameterLayout layout,
                        int defaultOversamplingIndex,
                        juce::String uri,
                        juce::String category);

    // Appends "bypass", "in_gain", "out_gain", "mix" and "os_mode", in that order.
    static void addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                     int defaultOversamplingIndex);

    static int oversamplingFactor (int index) noexcept { return 2 << juce::jlimit (0, 2, index); }

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.02; }

    int getOversamplingIndex() const noexcept { return oversamplingIndex; }

protected:
    // Model hooks. prepareModel runs after the oversamplers and buffers are ready and again when
    // the oversampling factor changes; updateModel runs once per block, bypassed or not, before
    // any sample hook; processModelSample runs on every oversampled sample, channel by channel.
    virtual void prepareModel (double oversampledRate, double baseRate, int numChannels) = 0;
    virtual void resetModel() = 0;
    virtual void updateModel (double oversampledRate, double baseRate) = 0;
    virtual double processModelSample (int channel, double x) = 0;
    // Runs the model over one upsampled block (channels[c][k], c < numChannels), sanitising
    // each result in place. The default calls processModelSample for each channel in turn and
    // sanitises its result. A model whose channels keep separate state may override it to work in
    // stages over the whole block (filters, a clipper over the block, filters) with the helpers
    // below, which take a stereo pair's two channels side by side and call the model without a
    // virtual call per sample; its last stage sanitises, and the result must stay that of
    // processModelSample.
    virtual void processModelBlock (double* const* channels, int numChannels, int numSamples);

    // Replaces every sample of the block by processSample (channel, sample), taking a stereo
    // pair's two channels sample by sample.
    template <typename SampleFunction>
    static void forEachSample (double* const* channels, int numChannels, int numSamples, SampleFunction&& processSample)
    {
        if (numChannels == 2)
        {
            double* left = channels[0];
            double* right = channels[1];
            for (int k = 0; k < numSamples; ++k)
            {
                const double l = processSample (0, left[k]);
                const double r = processSample (1, right[k]);
                left[k] = l;
                right[k] = r;
            }
            return;
        }

        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < numSamples; ++k)
                channels[c][k] = processSample (c, channels[c][k]);
    }

    // The same with a function that takes a stereo pair's two samples together (by reference),
    // for stages that solve both channels side by side; mono blocks use processSample.
    template <typename SampleFunction, typename PairFunction>
    static void forEachSample (double* const* channels, int numChannels, int numSamples, SampleFunction&& processSample,
                               PairFunction&& processPair)
    {
        if (numChannels != 2)
        {
            forEachSample (channels, numChannels, numSamples, processSample);
            return;
        }

        double* left = channels[0];
        double* right = channels[1];
        for (int k = 0; k < numSamples; ++k)
            processPair (left[k], right[k]);
    }

    // Replaces each pair of samples left[k], right[k] by processPair's two lanes.
    template <typename PairFunction>
    static void forEachStereoPair (double* left, double* right, int numSamples, PairFunction&& processPair)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const DoublePair y = processPair (DoublePair { left[k], right[k] });
            left[k] = y[0];
            right[k] = y[1];
        }
    }

    // As forEachSample, with a stereo pair's two samples handed to processPair as one DoublePair
    // (for stages whose filters run both channels in two-lane registers).
    template <typename SampleFunction, typename PairFunction>
    static void forEachSamplePair (double* const* channels, int numChannels, int numSamples, SampleFunction&& processSample,
                                   PairFunction&& processPair)
    {
        if (numChannels != 2)
        {
            forEachSample (channels, numChannels, numSamples, processSample);
            return;
        }

        forEachStereoPair (channels[0], channels[1], numSamples, processPair);
    }

    // Runs a two-lane function over the block: makePair (a, b) returns the function for the
    // records of channels a and b (a DoublePair in, a DoublePair out). A stereo pair's two
    // channels take the two lanes; a mono block's one channel takes both, so that it gives
    // exactly what the left channel of a stereo block would.
    template <typename MakePairFunction>
    static void forEachSamplePairOf (double* const* channels, int numChannels, int numSamples, MakePairFunction&& makePair)
    {
        if (numChannels == 2)
        {
            forEachStereoPair (channels[0], channels[1], numSamples, makePair (0, 1));
        }
        else if (numChannels == 1)
        {
            auto processPair = makePair (0, 0);
            double* x = channels[0];
            for (int k = 0; k < numSamples; ++k)
                x[k] = processPair (DoublePair { x[k], x[k] })[0];
        }
    }

    // Runs two-lane stages over the block in chunks: each chunk of a stereo pair's two channels is
    // loaded side by side into DoublePairs, handed to processChunk (DoublePair* chunk, int length)
    // to be replaced in place, and written back. A mono block's one channel takes both lanes (the
    // caller then gives both lanes the records of channel 0). Working stage by stage over a chunk
    // lets a clipper's long per-sample arithmetic overlap across samples instead of waiting on a
    // filter's feedback.
    static constexpr int pairChunkLength = 128;

    template <typename ChunkFunction>
    static void forEachChunkPair (double* const* channels, int numChannels, int numSamples, ChunkFunction&& processChunk)
    {
        DoublePair chunk[pairChunkLength];
        double* left = channels[0];
        double* right = channels[numChannels > 1 ? 1 : 0];
        for (int start = 0; start < numSamples; start += pairChunkLength)
        {
            const int length = std::min (pairChunkLength, numSamples - start);
            for (int k = 0; k < length; ++k)
                chunk[k] = DoublePair { left[start + k], right[start + k] };
            processChunk (chunk, length);
            for (int k = 0; k < length; ++k)
            {
                left[start + k] = chunk[k][0];
                right[start + k] = chunk[k][1];
            }
        }
    }

    virtual bool processesBypassedAudio() const { return false; }
    virtual double processBypassedSample (int channel, double x) { return x; }

    int readOversamplingIndex() const;

private:
    void reportLatency();
    float processEngagedChunk (juce::AudioBuffer<float>& buffer, int numProcessed, int start, int length);

    int defaultOversamplingIndex;
    int numChannels = 2;
    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, 3> oversamplers;
    juce::AudioBuffer<double> wetBuffer;
    double sampleRate = 48000.0;
    int oversamplingIndex = 1;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> inputGain { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> outputGain { 1.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mixLevel { 1.0 };
    std::atomic<float>* osModeValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalProcessorBase)
};
} // namespace tsl
