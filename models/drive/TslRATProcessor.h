#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/HardClipAdaa2.h"
#include "dsp/KneeClipperAdaa.h"
#include "dsp/OnePolePair.h"
#include "framework/PedalProcessorBase.h"

namespace tsl
{
// Distortion built around a slow op-amp: its slew rate limits how fast the amplified signal can
// move, a clipper pair to ground squares it off, and a "reverse" low-pass (turning Filter up
// darkens the sound) follows. "Velno 47R" removes the stage's high-frequency gain leg.
class TslRATProcessor : public PedalProcessorBase
{
public:
    TslRATProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    EditorSpec describeEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareModel (double oversampledRate, double baseRate, int numChannels) override;
    void resetModel() override;
    void updateModel (double oversampledRate, double baseRate) override;
    double processModelSample (int channel, double x) override;
    void processModelBlock (double* const* io, int numChannels, int numSamples) override;

private:
    // Largest change of the op-amp output from one oversampled sample to the next.
    struct SlewLimiter
    {
        double maxStep = 1.0;
        double last = 0.0;

        inline double process (double h) noexcept
        {
            double y = h;
            if (h - last > maxStep)
                y = last + maxStep;
            else if (h - last < -maxStep)
                y = last - maxStep;
            last = y;
            return y;
        }
    };

    // Both channels' limiters in two lanes, each lane as its own SlewLimiter::process; the last
    // values go back when it goes out of scope.
    struct SlewLimiterPair
    {
        SlewLimiterPair (SlewLimiter& leftLimiter, SlewLimiter& rightLimiter) noexcept
            : left (leftLimiter), right (rightLimiter), maxStep { left.maxStep, right.maxStep }, last { left.last, right.last }
        {
        }

        ~SlewLimiterPair()
        {
            if (! used)
                return;
            left.last = last[0];
            right.last = last[1];
        }

        SlewLimiterPair (const SlewLimiterPair&) = delete;
        SlewLimiterPair& operator= (const SlewLimiterPair&) = delete;

        inline DoublePair process (DoublePair h) noexcept
        {
            used = true;
            const DoublePair step = h - last;
            last = step > maxStep ? last + maxStep : (step < -maxStep ? last - maxStep : h);
            return last;
        }

        SlewLimiter& left;
        SlewLimiter& right;
        DoublePair maxStep, last;
        bool used = false;
    };

    struct RatChannel
    {
        Biquad highPass1540;
        Biquad highPass60;
        SlewLimiter slew;
        HardClipAdaa2 hardClip;
        KneeClipperAdaa knee;
        DcBlocker dc;
        Biquad tone;
        Biquad shelf;
    };

    RatChannel channels[2];
    std::atomic<float>* distValue = nullptr;
    std::atomic<float>* filterValue = nullptr;
    std::atomic<float>* volumeValue = nullptr;
    std::atomic<float>* diodesValue = nullptr;
    std::atomic<float>* opampValue = nullptr;
    std::atomic<float>* velnoValue = nullptr;
    double gain = 10.0;
    double level = 1.0;
    bool velnoOn = false;
};
} // namespace tsl
