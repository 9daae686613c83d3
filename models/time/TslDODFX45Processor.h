#pragma once

#include "dsp/BbdFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "framework/TimeEffectBase.h"

namespace tsl
{
// Bucket-brigade reverb: five short analogue delay lines (6.9 to 44.3 ms), each band-limited by a
// filter that follows the clock its delay implies, fed back through one shared matrix with a tanh
// soft limit. No springs, no input filtering, no predelay.
class TslDODFX45Processor : public TimeEffectBase
{
public:
    static constexpr int numLines = 5;

    TslDODFX45Processor();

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
    DelayLine lines[numLines];
    BbdFilter filters[numLines];
    DcBlocker dcLeft, dcRight;
    std::atomic<float>* sizeValue = nullptr;
    std::atomic<float>* decayValue = nullptr;
    std::atomic<float>* colorValue = nullptr;
    std::atomic<float>* voiceValue = nullptr;
    std::atomic<float>* killDryValue = nullptr;
    float size = 1.0f;
    float decay = 0.65f;
    float drive = 1.15f;
    bool killDry = false;
};
} // namespace tsl
