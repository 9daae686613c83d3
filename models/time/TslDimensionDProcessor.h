#pragma once

#include "dsp/Biquad.h"
#include "dsp/LfoPhase.h"
#include "framework/TimeEffectBase.h"
#include "models/time/CompandedBbdLine.h"

namespace tsl
{
// Stereo ensemble: two companded bucket-brigade voices, one per side, swept by one slow triangle
// that reaches them half a cycle apart, and a cross-mix that subtracts part of each voice from the
// other side. The mode sets the sweep's rate and depth; "warmth" drives the voices' input harder
// and lowers their BBD filters; a high-pass at each voice's input thins the chorus.
class TslDimensionDProcessor : public TimeEffectBase
{
public:
    TslDimensionDProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareEffect (double sampleRate, int blockSize) override;
    void resetEffect() override;
    void updateEffect (double sampleRate) override;
    void processEffectSample (float& left, float& right) override;

private:
    struct Voice
    {
        CompandedBbdLine bbd;
        Biquad wetHighPass;
    };

    double processVoice (int index, double x, double phaseOffset) noexcept;

    Voice voices[2];
    LfoPhase lfo;
    std::atomic<float>* widthValue = nullptr;
    std::atomic<float>* wetHighPassValue = nullptr;
    std::atomic<float>* warmthValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* monoInValue = nullptr;
    double width = 1.0;
    double warmthGain = 1.0;
    int mode = 1;
    bool monoIn = false;
};
} // namespace tsl
