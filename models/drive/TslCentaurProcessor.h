#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/Biquad.h"
#include "dsp/ClipperPairs.h"
#include "dsp/DcBlocker.h"
#include "dsp/KneeClipperAdaa.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Transparent overdrive: the gain knob is a dual-gang pot that turns a diode-clipped, mid-boosted
// path up while it turns a clean path down; the sum runs into a high-rail output stage and a
// treble shelf. The stock pedal's bypass is buffered, so bypassed audio still sees its coupling.
class TslCentaurProcessor : public PedalProcessorBase
{
public:
    TslCentaurProcessor();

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
    struct CentaurChannel
    {
        DcBlocker couplingHigh;
        DcBlocker couplingLow;
        DcBlocker bypassCouplingHigh;
        DcBlocker bypassCouplingLow;
        Biquad cleanShelf;
        Biquad drivePeak;
        Biquad driveHighPass;
        KneeClipperAdaa knee;
        DcBlocker dc;
        AsymTanhAdaa asymClip;
        Biquad treble;
    };

    CentaurChannel channels[2];
    std::atomic<float>* gainValue = nullptr;
    std::atomic<float>* trebleValue = nullptr;
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* diodesValue = nullptr;
    std::atomic<float>* bypassTypeValue = nullptr;
    double cleanBlend = 1.0;
    double driveGain = 1.0;
    double driveMix = 0.0;
    double level = 1.0;
    bool bufferedBypass = true;
};
} // namespace tsl
