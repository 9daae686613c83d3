#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/DiodeFeedbackClipper.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Mid-hump overdrive: op-amp gain stage with clipping diodes in its feedback loop, a tone
// control and a fixed mid boost. "Circuit Era" picks a production version, "Diode Mod" the
// clipping diodes.
class Tsl808Processor : public PedalProcessorBase
{
public:
    Tsl808Processor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    double getLevelFactor() const noexcept { return level; }

protected:
    void prepareModel (double oversampledRate, double baseRate, int numChannels) override;
    void resetModel() override;
    void updateModel (double oversampledRate, double baseRate) override;
    double processModelSample (int channel, double x) override;
    void processModelBlock (double* const* io, int numChannels, int numSamples) override;

private:
    struct Overdrive808Channel
    {
        Biquad inputHighPass;
        DiodeFeedbackClipper clipper;
        DcBlocker dc;
        Biquad toneLowPass;
        Biquad toneShelf;
        Biquad midHump;
        Biquad eraLowPass;
    };

    inline double beforeClipper (Overdrive808Channel& r, double x) noexcept;
    inline double afterSwing (Overdrive808Channel& r, double c) noexcept;

    Overdrive808Channel channels[2];
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* eraValue = nullptr;
    std::atomic<float>* clipModValue = nullptr;
    double level = 1.0;
};
} // namespace tsl
