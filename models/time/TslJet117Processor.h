#pragma once

#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"
#include "models/time/FlangerVoice.h"

namespace tsl
{
// Stereo bucket-brigade flanger with a 12 ms to 0.5 ms sweep set by Manual and Width,
// regeneration held at unity, a soft-saturating input and a 490 Hz peak on the wet output.
// "QOR Unchained" replaces the four knobs by one fixed, deep setting.
class TslJet117Processor : public TimeEffectBase
{
public:
    TslJet117Processor();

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
    static constexpr FlangerSweep sweep { 12.0, 0.5, 0.10 };

    struct Settings
    {
        double speed, manual, width;
        float regen;
    };
    static constexpr Settings unchainedSettings { 0.25, 0.6, 0.92, 0.85f };

    // The knobs' settings, or the fixed ones when unchained.
    static Settings readSettings (const std::atomic<float>* speed, const std::atomic<float>* manual,
                                  const std::atomic<float>* width, const std::atomic<float>* regen, bool unchained) noexcept;
    static double targetDelayMs (double manualMs, double width, double bbdMs) noexcept;

    FlangerVoice voices[2] { FlangerVoice (0.6f), FlangerVoice (0.6f) };
    LfoPhase lfo;
    std::atomic<float>* manualValue = nullptr;
    std::atomic<float>* widthValue = nullptr;
    std::atomic<float>* speedValue = nullptr;
    std::atomic<float>* regenValue = nullptr;
    std::atomic<float>* chipValue = nullptr;
    std::atomic<float>* qorValue = nullptr;
    Settings settings { 0.25, 0.6, 0.8, 0.8f };
    FlangerControl control;
};
} // namespace tsl
