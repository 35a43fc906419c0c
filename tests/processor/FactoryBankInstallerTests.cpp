#include <gtest/gtest.h>

#include "processor/FactoryBankInstaller.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"

#include <cstdlib>
#include <functional>
#include <iostream>

#include <unistd.h>

// The bank the plug-in carries, offered to the user's preset folder once per bank version.

namespace
{
juce::File bankFolder()
{
    return juce::File (MORVANE_SOURCE_DIR).getChildFile ("resources").getChildFile ("presets");
}

juce::StringArray bankNames()
{
    return mrv::PresetReader::listPresetNames (bankFolder());
}

/** A user whose config folder is new: no settings file, no preset folder. Each test has its own,
    as a process offers the bank to a folder only once. */
class FactoryBankInstaller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        config = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bank-config-" + juce::Uuid().toString(), "");
        ASSERT_TRUE (config.createDirectory());
        setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
        config.setReadOnly (false, true);
        config.deleteRecursively();
    }

    juce::File presetFolder() const { return config.getChildFile ("Audio/Presets/Tarnwick/Morvane"); }
    juce::File bankFile (const juce::String& name) const { return presetFolder().getChildFile (name + ".mrvp"); }

    /** The names the settings file records as offered, as a new instance reads them. */
    juce::StringArray recordedNames() const
    {
        juce::PropertiesFile settings (MorvaneAudioProcessor::getSettingsFileLocation(), {});
        auto names = mrv::FactoryBankInstaller::getOfferedNames (settings);
        names.sortNatural();
        return names;
    }

    void recordNames (const juce::StringArray& names) const
    {
        juce::PropertiesFile settings (MorvaneAudioProcessor::getSettingsFileLocation(), {});
        settings.setValue (mrv::FactoryBankInstaller::settingsKey, names.joinIntoString ("/"));
        ASSERT_TRUE (settings.save());
    }

    juce::File config;
    juce::String saved;
};

/** The preset a first instance of a new session of this program opens on, under the same config folder. */
juce::String presetOfANewSession()
{
    juce::ChildProcess child;
    const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--gtest_also_run_disabled_tests", "--gtest_filter=FactoryBankSession.DISABLED_OneInstance" };

    if (! child.start (command))
        return {};

    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return output.fromFirstOccurrenceOf ("opens on: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
}
} // namespace

// Run by presetOfANewSession in a process of its own.
TEST (FactoryBankSession, DISABLED_OneInstance)
{
    MorvaneAudioProcessor processor;
    std::cout << "opens on: " << processor.getCurrentPresetName() << "\n";
}

TEST_F (FactoryBankInstaller, TheBuiltInBankIsTheBankFolderByteForByte)
{
    juce::StringArray names;

    for (const auto& preset : mrv::FactoryBankInstaller::getBuiltInBank())
    {
        names.add (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (bankFolder().getChildFile (preset.name + ".mrvp").loadFileAsData (file)) << preset.name;
        EXPECT_EQ (juce::MemoryBlock (preset.data, preset.size), file) << preset.name;
        EXPECT_FALSE (preset.name.contains ("/"));
    }

    EXPECT_EQ (names, bankNames());
    EXPECT_TRUE (bankNames().contains ("Glass_Box"));
}

TEST_F (FactoryBankInstaller, AFirstInstanceWritesTheBankOpensOnGlassBoxAndListsIt)
{
    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentPresetName(), "Glass_Box");
    EXPECT_EQ (processor.presetNames, bankNames());
    EXPECT_EQ (recordedNames(), bankNames());

    for (const auto& name : bankNames())
        EXPECT_TRUE (bankFile (name).hasIdenticalContentTo (bankFolder().getChildFile (name + ".mrvp"))) << name;
}

// A preset of a bank name that the user edited, or a link of theirs, is theirs: it stays as it is.
TEST_F (FactoryBankInstaller, KeepsTheUsersFilesOfTheSameName)
{
    ASSERT_TRUE (presetFolder().createDirectory());
    const juce::String edited = "<Morvane><PARAM id=\"Buffer_Size\" value=\"77.0\"/></Morvane>";
    ASSERT_TRUE (bankFile ("Glass_Box").replaceWithText (edited));
    ASSERT_TRUE (bankFile ("Mine").replaceWithText (edited));
    ASSERT_TRUE (presetFolder().getChildFile ("nowhere").createSymbolicLink (bankFile ("Dub_Echo"), true));

    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentPresetName(), "Glass_Box");
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("Buffer_Size")->load(), 77.0f);
    EXPECT_EQ (bankFile ("Glass_Box").loadFileAsString(), edited);
    EXPECT_EQ (bankFile ("Mine").loadFileAsString(), edited);
    EXPECT_TRUE (bankFile ("Dub_Echo").isSymbolicLink());
    EXPECT_FALSE (bankFile ("Dub_Echo").exists());
    EXPECT_EQ (recordedNames(), bankNames());

    for (const auto& name : bankNames())
        if (name != "Glass_Box" && name != "Dub_Echo")
            EXPECT_TRUE (bankFile (name).hasIdenticalContentTo (bankFolder().getChildFile (name + ".mrvp"))) << name;
}

// In this session and the next.
TEST_F (FactoryBankInstaller, ADeletedPresetStaysDeleted)
{
    {
        MorvaneAudioProcessor first;
    }

    ASSERT_TRUE (bankFile ("Glass_Box").deleteFile());
    ASSERT_TRUE (bankFile ("Dub_Echo").deleteFile());

    {
        MorvaneAudioProcessor next;
        EXPECT_EQ (next.getCurrentPresetName(), "INIT");
        EXPECT_EQ (next.presetNames.size(), bankNames().size() - 2);
    }

    EXPECT_EQ (presetOfANewSession(), "INIT");
    EXPECT_FALSE (bankFile ("Glass_Box").exists());
    EXPECT_FALSE (bankFile ("Dub_Echo").exists());
    EXPECT_EQ (mrv::PresetReader::listPresetNames (presetFolder()).size(), bankNames().size() - 2);
}

// An older bank offered all but two of today's names, and the user deleted every preset since:
// only the two new ones arrive.
TEST_F (FactoryBankInstaller, ANewerBankAddsOnlyItsNewPresets)
{
    auto older = bankNames();
    older.removeString ("Glass_Box");
    older.removeString ("Warp_Field");
    recordNames (older);
    ASSERT_TRUE (presetFolder().createDirectory());

    MorvaneAudioProcessor processor;

    EXPECT_EQ (processor.presetNames, juce::StringArray ("Glass_Box", "Warp_Field"));
    EXPECT_EQ (processor.getCurrentPresetName(), "Glass_Box");
    EXPECT_TRUE (bankFile ("Warp_Field").hasIdenticalContentTo (bankFolder().getChildFile ("Warp_Field.mrvp")));
    EXPECT_EQ (recordedNames(), bankNames());
}

// A folder that cannot be written starts the instance as before the bank was built in, records
// nothing, and is not tried again in this process, even once it could be; the next session is.
TEST_F (FactoryBankInstaller, AFolderThatCannotBeWrittenStartsAsBeforeAndIsNotRetried)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> block;
        std::function<bool (const juce::File&)> unblock;
    };

    const Case cases[] = {
        { "read-only folder",
          [] (const juce::File& folder) { return folder.createDirectory() && folder.setReadOnly (true); },
          [] (const juce::File& folder) { return folder.setReadOnly (false); } },
        { "a file in the folder's place",
          [] (const juce::File& folder) { return folder.getParentDirectory().createDirectory() && folder.create().wasOk(); },
          [] (const juce::File& folder) { return folder.deleteFile() && folder.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE (c.block (presetFolder()));

        if (access (presetFolder().getFullPathName().toRawUTF8(), W_OK) == 0 && presetFolder().isDirectory())
        {
            std::cout << "Skipped \"" << c.name << "\": this user writes into read-only folders\n";
            continue;
        }

        {
            MorvaneAudioProcessor processor;
            EXPECT_EQ (processor.getCurrentPresetName(), "INIT");
            EXPECT_TRUE (processor.presetNames.isEmpty());
        }

        EXPECT_FALSE (MorvaneAudioProcessor::getSettingsFileLocation().exists());
        ASSERT_TRUE (c.unblock (presetFolder()));

        {
            MorvaneAudioProcessor again;
            EXPECT_EQ (again.getCurrentPresetName(), "INIT");
            EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
        }

        EXPECT_EQ (presetOfANewSession(), "Glass_Box");
        EXPECT_EQ (mrv::PresetReader::listPresetNames (presetFolder()), bankNames());
    }
}
