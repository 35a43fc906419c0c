// The in-process tests share one preset folder in the temporary home, which they empty or fill
// as each needs: this process claims it as offered the factory bank, so no instance writes the bank
// there. The bank's own tests give the plug-in config folders of their own.

#include "processor/FactoryBankInstaller.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class SharedPresetFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* home = std::getenv ("MORVANE_TEST_HOME");
        ASSERT_NE (home, nullptr);

        // An empty bank writes and records nothing, and marks the folder as offered in this process.
        mrv::SettingsFile settings ({}, nullptr);
        mrv::FactoryBankInstaller::offerBank ({}, settings, juce::File (home).getChildFile ("config/Audio/Presets/Tarnwick/Morvane"));
    }
};

[[maybe_unused]] auto* const sharedPresetFolder = ::testing::AddGlobalTestEnvironment (new SharedPresetFolder);
} // namespace
