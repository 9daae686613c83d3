// Every drive model still sounds as its committed reference renders do: the difference between
// a fresh render and the reference stays 100 dB below the reference, for every case of every
// model. The cases and the signal are in support/DriveReferenceRenders.h; after a change that
// is meant to alter a model's sound, regenerate the files with tessel_render_drive_references.

#include "support/DriveReferenceRenders.h"

#include <gtest/gtest.h>

namespace
{
using namespace tsl::test;
namespace refs = tsl::test::driveReferences;

// Energy of the difference against the energy of the reference, in dB.
double differenceDb (const float* fresh, const float* reference, size_t length)
{
    double signalEnergy = 0.0, errorEnergy = 0.0;
    for (size_t k = 0; k < length; ++k)
    {
        const double r = reference[k];
        const double e = static_cast<double> (fresh[k]) - r;
        signalEnergy += r * r;
        errorEnergy += e * e;
    }
    EXPECT_GT (signalEnergy, 0.0);
    return 10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / std::max (signalEnergy, 1.0e-300));
}

TEST (DriveReferences, EveryModelMatchesItsReferenceRendersWithin100Db)
{
    for (const auto& model : refs::allModels())
    {
        SCOPED_TRACE (model.uri.toStdString());
        const auto reference = refs::readFloats (std::string (TSL_DRIVE_REFERENCE_DIR) + "/" + model.fileName);
        const size_t caseLength = 2 * static_cast<size_t> (refs::numSamples);
        ASSERT_EQ (reference.size(), model.cases.size() * caseLength);

        for (size_t i = 0; i < model.cases.size(); ++i)
        {
            SCOPED_TRACE ("case " + std::to_string (i));
            const auto fresh = refs::render (model.uri, model.cases[i]);
            ASSERT_EQ (fresh.size(), caseLength);

            // Each channel against its own level, so a quiet channel's error is not hidden by a
            // loud one.
            for (size_t channel = 0; channel < 2; ++channel)
            {
                SCOPED_TRACE ("channel " + std::to_string (channel));
                const size_t offset = channel * caseLength / 2;
                EXPECT_LT (differenceDb (fresh.data() + offset, reference.data() + i * caseLength + offset, caseLength / 2), -100.0);
            }
        }
    }
}
// A mono instance runs the same model on its one channel: fed the left input alone, it gives
// the stereo reference's left output.
TEST (DriveReferences, MonoInstancesMatchTheLeftChannelOfTheReferences)
{
    for (const auto& model : refs::allModels())
    {
        SCOPED_TRACE (model.uri.toStdString());
        const auto reference = refs::readFloats (std::string (TSL_DRIVE_REFERENCE_DIR) + "/" + model.fileName);
        const size_t caseLength = 2 * static_cast<size_t> (refs::numSamples);
        ASSERT_EQ (reference.size(), model.cases.size() * caseLength);

        for (size_t i = 0; i < model.cases.size(); ++i)
        {
            SCOPED_TRACE ("case " + std::to_string (i));
            const auto mono = refs::render (model.uri, model.cases[i], 1);
            ASSERT_EQ (mono.size(), caseLength / 2);
            EXPECT_LT (differenceDb (mono.data(), reference.data() + i * caseLength, caseLength / 2), -100.0);
        }
    }
}
} // namespace
