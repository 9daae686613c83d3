#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Early digital delay: up to 800 ms per channel, read through a 12-bit companding converter
// model and an analogue low-pass that also shapes the feedback. The "SDE-3000 Modulated" voicing
// adds a slow sine sweep of the delay time, half a cycle apart between the channels.
class TslDD2Processor : public TimeEffectBase
{
public:
    TslDD2Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    // The converters: mu-law style compression (mu = 63), rounding to 1/2048 steps (4097 levels
    // over [-1, 1]) and the matching expansion. Input beyond full scale is clipped.
    static double quantise12BitCompanded (double v) noexcept;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;

    double effectTailSeconds() const override;

private:
    struct DelayChannel
    {
        DelayLine line;
        Biquad analogLowPass;
        DcBlocker dc;
    };

    DelayChannel channels[2];
    LfoPhase lfo;
    double smoothedDelayMs = 360.0;
    std::atomic<float>* timeValue = nullptr;
    std::atomic<float>* feedbackValue = nullptr;
    std::atomic<float>* lowPassValue = nullptr;
    std::atomic<float>* voiceValue = nullptr;
    std::atomic<float>* phaseInvertValue = nullptr;
    double targetDelayMs = 360.0;
    double feedback = 0.42;
    bool sdeModulation = false;
    bool phaseInvert = false;
};
} // namespace tsl
