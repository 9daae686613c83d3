#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Single-transistor germanium treble booster: a small input coupling capacitor decides how much
// low end reaches the transistor, a presence peak lifts the upper mids, and one biased,
// asymmetric soft-clipping stage follows the transistor's current gain and temperature. Boost
// sets only the output level.
class TslRangemasterProcessor : public PedalProcessorBase
{
public:
    TslRangemasterProcessor();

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
    struct RangemasterChannel
    {
        Biquad inputHighPass;
        Biquad presencePeak;
        AsymTanhAdaa transistor;
        DcBlocker dc;
        Biquad outputLowPass;
    };

    RangemasterChannel channels[2];
    std::atomic<float>* boostValue = nullptr;
    std::atomic<float>* hfeTempValue = nullptr;
    std::atomic<float>* inCapValue = nullptr;
    double gain = 1.0;
    double bias = 0.0;
    double level = 1.0;
    // What the stage puts out at rest (its response to the bias alone), removed before the DC
    // blocker so that silence stays silent.
    double restOffset = 0.0;
};
} // namespace tsl
