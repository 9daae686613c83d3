#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/KneeClipperAdaa.h"
#include "dsp/OnePolePair.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Hard-driving overdrive: band-limited input with a switchable voicing peak, a fixed gain into
// MOSFET / germanium clipping and the op-amp's swing, then a passive low-pass tone. The newest
// version keeps its buffer in the signal path while bypassed.
class TslOCDProcessor : public PedalProcessorBase
{
public:
    TslOCDProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareModel (double oversampledRate, double baseRate, int numChannels) override;
    void resetModel() override;
    void updateModel (double oversampledRate, double baseRate) override;
    double processModelSample (int channel, double x) override;
    void processModelBlock (double* const* io, int numChannels, int numSamples) override;
    bool processesBypassedAudio() const override { return bufferedBypass; }
    double processBypassedSample (int channel, double x) override;

private:
    struct OCDChannel
    {
        Biquad inputLowPass;
        Biquad inputHighPass;
        Biquad peak;
        KneeClipperAdaa knee;
        AsymTanhAdaa asymClip;
        DcBlocker dc;
        Biquad tone;
        Biquad bypassHighPass;
    };

    OCDChannel channels[2];
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* versionValue = nullptr;
    std::atomic<float>* peakModeValue = nullptr;
    std::atomic<float>* voltageValue = nullptr;
    double gain = 1.0;
    double rail = 1.0;
    double level = 1.0;
    bool bufferedBypass = false;
};
} // namespace tsl
