#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/HardClipAdaa2.h"
#include "dsp/KneeClipperAdaa.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// High-gain metal distortion: a strong gyrator mid peak ahead of a hard clipper and a soft knee
// clipper in cascade, a fixed two-peak voicing, a three-band equaliser with a sweepable middle
// and a routing filter for the front of an amplifier or its effects-loop return.
class TslMT2Processor : public PedalProcessorBase
{
public:
    TslMT2Processor();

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
    struct Mt2Channel
    {
        Biquad inputHighPass;
        Biquad gyratorPeak;
        Biquad preShelf;
        HardClipAdaa2 hardClip;
        KneeClipperAdaa knee;
        DcBlocker dc;
        Biquad lowPeak;
        Biquad presencePeak;
        Biquad lowShelf;
        Biquad highShelf;
        Biquad midPeak;
        Biquad routingFilter;
    };

    Mt2Channel channels[2];
    std::atomic<float>* distValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* lowValue = nullptr;
    std::atomic<float>* highValue = nullptr;
    std::atomic<float>* midValue = nullptr;
    std::atomic<float>* midFreqValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* routingValue = nullptr;
    double gain = 20.0;
    double level = 1.0;
};
} // namespace tsl
