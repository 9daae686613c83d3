#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/KneeClipperAdaa.h"
#include "dsp/OnePolePair.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Distortion: a booster stage, an op-amp gain stage clipped hard to ground by a diode pair, and
// the seesaw tone that cross-fades a low-pass and a high-pass branch. "Circuit Version" picks
// one of four variants; "+12dB Comp" makes up for the tone network's loss.
class TslDS1Processor : public PedalProcessorBase
{
public:
    TslDS1Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareModel (double oversampledRate, double baseRate, int numChannels) override;
    void resetModel() override;
    void updateModel (double oversampledRate, double baseRate) override;
    double processModelSample (int channel, double x) override;
    void processModelBlock (double* const* io, int numChannels, int numSamples) override;

private:
    struct DS1Channel
    {
        Biquad inputHighPass;
        Biquad boostShelf;
        AsymTanhAdaa booster;
        KneeClipperAdaa knee;
        DcBlocker dc;
        Biquad toneLowPass;
        Biquad toneHighPass;
        Biquad eraFilter;
    };

    DS1Channel channels[2];
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* distValue = nullptr;
    std::atomic<float>* eraValue = nullptr;
    std::atomic<float>* comp12Value = nullptr;
    double gain = 10.0;
    double toneBlend = 0.5;
    double level = 1.0;
    int voicingEra = -1; // era whose filter type the eraFilter states were built with
};
} // namespace tsl
