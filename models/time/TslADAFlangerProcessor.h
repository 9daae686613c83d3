#pragma once

#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"
#include "models/time/FlangerVoice.h"

namespace tsl
{
// Stereo studio flanger with a wide bucket-brigade sweep (16 ms down to 0.4 ms) set by Manual and
// Width, companded around the line. Its feedback ("Enhance") is held under an adjustable
// threshold, and the Harmonics switch inverts it for the hollow, odd-harmonic comb.
class TslADAFlangerProcessor : public TimeEffectBase
{
public:
    TslADAFlangerProcessor();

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
    static constexpr FlangerSweep sweep { 16.0, 0.4, 0.12 };

    static double targetDelayMs (double manualMs, double width, double bbdMs) noexcept;

    FlangerVoice voices[2] { FlangerVoice (0.8f), FlangerVoice (0.8f) };
    LfoPhase lfo;
    std::atomic<float>* manualValue = nullptr;
    std::atomic<float>* widthValue = nullptr;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* enhanceValue = nullptr;
    std::atomic<float>* thresholdValue = nullptr;
    std::atomic<float>* harmonicsValue = nullptr;
    std::atomic<float>* chipValue = nullptr;
    double manual = 0.8;
    double width = 0.85;
    double rate = 0.5;
    FlangerControl control;
};
} // namespace tsl
