#include "processor/FactoryBankInstaller.h"

#include "processor/PresetReader.h"

#include <FactoryBankData.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace mrv
{
const char* const FactoryBankInstaller::settingsKey = "factory_presets";

namespace
{
const juce::String separator ("/");

enum class Written
{
    now,
    alreadyThere,
    failed
};

// Creates the file only where no entry of that name exists (a dangling link counts as one), so a
// user's file is never replaced, even one that appears while the bank is written.
Written writeIfAbsent (const juce::File& file, const void* data, size_t size)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
        return errno == EEXIST ? Written::alreadyThere : Written::failed;

    auto* bytes = static_cast<const char*> (data);
    bool complete = true;

    for (size_t done = 0; done < size && complete;)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            complete = false;
    }

    complete = (::close (fd) == 0) && complete;

    // A partial preset would load as a damaged one: it goes, and the name is offered again later.
    if (! complete)
        ::unlink (path.toRawUTF8());

    return complete ? Written::now : Written::failed;
}

// The folders this process has offered the bank to.
std::mutex offeredFoldersLock;
std::set<std::string> offeredFolders;
} // namespace

const std::vector<FactoryBankInstaller::Preset>& FactoryBankInstaller::getBuiltInBank()
{
    static const auto bank = []
    {
        std::vector<Preset> presets;

        for (int i = 0; i < FactoryBankData::namedResourceListSize; ++i)
        {
            const auto* resource = FactoryBankData::namedResourceList[i];
            const juce::String file (FactoryBankData::getNamedResourceOriginalFilename (resource));
            int size = 0;
            const auto* data = FactoryBankData::getNamedResource (resource, size);
            presets.push_back ({ file.upToLastOccurrenceOf (".", false, false), data, (size_t) size });
        }

        std::sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) { return a.name.compareNatural (b.name) < 0; });
        return presets;
    }();

    return bank;
}

juce::StringArray FactoryBankInstaller::getOfferedNames (const juce::PropertySet& settings)
{
    return juce::StringArray::fromTokens (settings.getValue (settingsKey), separator, {});
}

void FactoryBankInstaller::offerBank (SettingsFile& settings, const juce::File& presetFolder)
{
    offerBank (getBuiltInBank(), settings, presetFolder);
}

void FactoryBankInstaller::offerBank (const std::vector<Preset>& bank, SettingsFile& settings, const juce::File& presetFolder)
{
    if (! settings.mayWriteFile())
        return;

    // Once per folder and process: a later instance, whose settings another instance's save may
    // have replaced meanwhile, never brings back what the user deleted since, nor retries a failure.
    const std::lock_guard<std::mutex> lock (offeredFoldersLock);

    if (! offeredFolders.insert (presetFolder.getFullPathName().toStdString()).second)
        return;

    auto offered = getOfferedNames (settings);
    offered.removeEmptyStrings();

    const auto before = offered.size();

    for (const auto& preset : bank)
    {
        if (offered.contains (preset.name)
            || writeIfAbsent (PresetReader::getPresetFile (presetFolder, preset.name), preset.data, preset.size) == Written::failed)
            continue;

        offered.add (preset.name);
    }

    if (offered.size() == before)
        return;

    settings.setValue (settingsKey, offered.joinIntoString (separator));
    settings.saveIfNeeded();
}
} // namespace mrv
