#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/ClipperPairs.h"
#include "dsp/DcBlocker.h"
#include "dsp/FullWaveAdaa2.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Octave-up fuzz: a full-wave rectifier doubles the input's frequency, the rectified signal is
// blended with the direct one and the blend is driven into an asymmetric soft clipper.
class TslOctaviaProcessor : public PedalProcessorBase
{
public:
    TslOctaviaProcessor();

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
    struct OctaviaChannel
    {
        Biquad preFilter;
        FullWaveAdaa2 doubler;
        DcBlocker octaveDc;
        AsymTanhAdaa fuzz;
        DcBlocker dc;
        Biquad outputLowPass;
    };

    OctaviaChannel channels[2];
    std::atomic<float>* boostValue = nullptr;
    std::atomic<float>* octaveMixValue = nullptr;
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* voicingValue = nullptr;
    double gain = 4.0;
    double octaveMix = 0.85;
    double level = 1.0;
};
} // namespace tsl
