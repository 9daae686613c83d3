#include "models/time/TapeTransport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tsl;

TEST (TapeTransport, MotorGlidesToANewDelayWithItsOvershoot)
{
    // A damped second-order glide overshoots by exp(-pi z / sqrt(1 - z^2)) of the step: about 7 %
    // for the RE-201's motor (2.8 Hz, damping 0.64), 4 % for the EP-3's (4.2 Hz, 0.72).
    struct Case { double hz, damping, fromMs, toMs, overshoot; };
    for (const auto& c : { Case { 2.8, 0.64, 340.0, 700.0, 0.073 }, Case { 4.2, 0.72, 280.0, 55.0, 0.037 } })
    {
        TapeMotor motor;
        motor.prepare (48000.0, c.hz, c.damping, c.fromMs);
        EXPECT_EQ (motor.step (c.fromMs), c.fromMs); // at rest on its setting

        double furthest = 0.0;
        for (int n = 0; n < 3 * 48000; ++n)
            furthest = std::max (furthest, (motor.step (c.toMs) - c.toMs) / (c.toMs - c.fromMs));
        EXPECT_NEAR (furthest, c.overshoot, 0.1 * c.overshoot) << c.hz;
        EXPECT_NEAR (motor.positionMs, c.toMs, 0.01) << c.hz;
    }
}
