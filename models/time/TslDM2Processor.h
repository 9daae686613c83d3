#pragma once

#include "framework/TimeEffectBase.h"
#include "models/time/CompandedBbdLine.h"

namespace tsl
{
// Bucket-brigade delay: a 4096-stage line per channel (25 to 500 ms) wrapped in a compander,
// with clock-tracking anti-alias and reconstruction filters and a soft-saturating feedback loop.
// "Generation" picks the chip: its longest delay, headroom, filter placement and input resonance.
class TslDM2Processor : public TimeEffectBase
{
public:
    TslDM2Processor();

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
    CompandedBbdLine channels[2];
    double smoothedDelayMs = 220.0;
    std::atomic<float>* rateValue = nullptr;
    std::atomic<float>* intensityValue = nullptr;
    std::atomic<float>* echoValue = nullptr;
    std::atomic<float>* generationValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    double targetDelayMs = 220.0;
    double feedback = 0.45;
    double echoLevel = 0.8;
    double headroom = 1.0;
    bool killDry = false;
};
} // namespace tsl
