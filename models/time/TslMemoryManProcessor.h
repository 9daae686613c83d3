#pragma once

#include "dsp/AsymTanhAdaa.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"
#include "models/time/CompandedBbdLine.h"

namespace tsl
{
// Stereo bucket-brigade delay on a 24 V line wrapped in a compander: a soft-clipping preamp, a
// saturating feedback loop, clock-tracking filters and a triangle sweep of the delay time for
// chorus or vibrato, the right channel half a cycle behind the left.
class TslMemoryManProcessor : public TimeEffectBase
{
public:
    TslMemoryManProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;
    bool isKillDry() const override { return killDry; }
    double effectTailSeconds() const override;

private:
    struct BbdChannel
    {
        CompandedBbdLine bbd;
        AsymTanhAdaa saturator;
    };

    BbdChannel channels[2];
    LfoPhase modulation;
    double smoothedDelayMs = 310.0;
    std::atomic<float>* delayValue = nullptr;
    std::atomic<float>* feedbackValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* modDepthValue = nullptr;
    std::atomic<float>* modRateValue = nullptr;
    std::atomic<float>* chipValue = nullptr;
    std::atomic<float>* modTypeValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    double delaySettingMs = 310.0;
    double feedback = 0.45;
    double levelGain = 1.4;
    // Brings the preamp back to unity after the level gain; follows levelGain, once per block.
    double preampMakeup = 1.0 / (1.4 * 0.32 + 0.68);
    double modDepth = 0.35;
    double modRate = 0.65;
    bool vibrato = false;
    bool killDry = false;
};
} // namespace tsl
