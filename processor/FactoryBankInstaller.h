#pragma once

#include "processor/SettingsFile.h"

#include <vector>

namespace mrv
{
/**
    Brings the factory bank, built into the plug-in, into the user's preset folder.

    The bank's version is the set of names it holds. The settings file records every name the
    folder has been offered; a construction writes the file of each bank name not yet recorded
    when no file of that name is there, never replacing one, and records the name. So a bank
    preset the user deleted stays deleted, and a new bank offers only its new (or renamed) presets.

    A name is recorded once its file was written or found in place: a folder that cannot be
    written (read-only, full, a file in its place) leaves the names it refused unrecorded, and the
    instance starts as it would without the bank. A process offers the bank to a folder once, so
    a failure is tried again only in a later session. Without a settings file the plug-in may
    write, no offer could be recorded, so none is made.
*/
class FactoryBankInstaller
{
public:
    struct Preset
    {
        juce::String name;
        const void* data = nullptr;
        size_t size = 0;
    };

    /** The settings entry holding the offered names, separated by a slash, which no file name holds. */
    static const char* const settingsKey;

    /** The bank built into the plug-in, by name in natural order. */
    static const std::vector<Preset>& getBuiltInBank();

    /** Offers the built-in bank to the folder: on the constructing thread, before the default
        preset is chosen. */
    static void offerBank (SettingsFile& settings, const juce::File& presetFolder);

    /** As offerBank, for the given bank. */
    static void offerBank (const std::vector<Preset>& bank, SettingsFile& settings, const juce::File& presetFolder);

    /** The names the settings record as offered. */
    static juce::StringArray getOfferedNames (const juce::PropertySet& settings);
};
} // namespace mrv
