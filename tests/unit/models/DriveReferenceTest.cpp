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
                double signalEnergy = 0.0, errorEnergy = 0.0;
                for (size_t k = channel * caseLength / 2; k < (channel + 1) * caseLength / 2; ++k)
                {
                    const double r = reference[i * caseLength + k];
                    const double e = static_cast<double> (fresh[k]) - r;
                    signalEnergy += r * r;
                    errorEnergy += e * e;
                }
                ASSERT_GT (signalEnergy, 0.0);
                EXPECT_LT (10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / signalEnergy), -100.0);
            }
        }
    }
}
} // namespace
