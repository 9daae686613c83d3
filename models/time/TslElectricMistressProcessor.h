#pragma once

#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"
#include "models/time/FlangerVoice.h"

namespace tsl
{
// Stereo bucket-brigade flanger with a resonant 3.5 kHz low-pass in its feedback ("Color"). The
// sweep rises from the Range setting towards 7.5 ms; Filter Matrix stops it and holds the delay
// at Range. The three revisions differ in level and in the chip's stage count.
class TslElectricMistressProcessor : public TimeEffectBase
{
public:
    TslElectricMistressProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    double effectTailSeconds() const override;

private:
    static constexpr FlangerSweep sweep { 7.5, 0.8, 0.12 };

    // Target delay in milliseconds for a BBD sweep delay of bbdMs.
    static double targetDelayMs (double rangeMs, double bbdMs, bool matrix) noexcept;
    // Feedback gain that the "color" knob (in percent) sets.
    double feedbackForColour (float colourPercent) const noexcept;

    FlangerVoice voices[2] { FlangerVoice (1.2f), FlangerVoice (1.2f) };
    LfoPhase lfo;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* rangeValue = nullptr;
    std::atomic<float>* colorValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* chipValue = nullptr;
    std::atomic<float>* matrixValue = nullptr;
    double rate = 0.35;
    double range = 1.2;
    float levelGain = 1.0f;
    // Largest loop gain per unit of feedback at the prepared rate (set in prepare).
    double loopPeakPerColour = 1.55;
    FlangerControl control;
    int revision = 1;
    bool matrix = false;
};
} // namespace tsl
