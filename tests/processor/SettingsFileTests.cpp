#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PresetReader.h"
#include "processor/SettingsFileGuard.h"
#include "tests/support/FifoSwapper.h"
#include "tests/support/HostileDocuments.h"
#include "tests/support/IsolatedRun.h"
#include "tests/support/SettingsFileSupport.h"
#include "tests/support/StateTestSupport.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace settingstest;

namespace
{
const juce::Rectangle<int> defaultSize (900, 600);
const std::string root = "PROPERTIES";

juce::File setAsideFile() { return mrv::SettingsFileGuard::getSetAsideFile (settingsFile()); }

/** As on a first run: no settings folder at all. */
void removeSettingsFolder() { settingsFile().getParentDirectory().deleteRecursively(); }

/** The size the file on disk holds, read by JUCE's own settings file object. */
juce::Rectangle<int> storedSize()
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile stored (settingsFile(), options);
    return { stored.getIntValue ("ui_width"), stored.getIntValue ("ui_height") };
}

using Place = std::function<void (const juce::File&)>;

Place bytes (const std::string& content)
{
    return [content] (const juce::File& file) { ASSERT_TRUE (writeBytes (file, content)); };
}

Place bytes (const juce::MemoryBlock& content) { return bytes (asString (content)); }

/** Makes the bytes only when placing them: in the one child that needs them, for the big ones. */
Place bytesMadeBy (std::function<std::string()> make)
{
    return [make] (const juce::File& file) { ASSERT_TRUE (writeBytes (file, make())); };
}

void fifo (const juce::File& file)
{
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
}

void linkToADevice (const juce::File& file)
{
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
}

void editorResizedTo (const juce::File&)
{
    MorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (1200, 800);
}

// The entries of an editor of 1200 x 800 as the text juce::PropertiesFile writes, or with an entry
// holding XML, which it stores as a child element.
juce::String writtenByJuce (bool withXmlEntry = false)
{
    juce::StringPairArray values;
    values.set ("ui_width", "1200");
    values.set ("ui_height", "800");

    if (withXmlEntry)
        values.set ("recent", "<list><item n=\"1\"/></list>");

    store (values);
    const auto text = settingsFile().loadFileAsString();
    settingsFile().deleteFile();
    return text;
}

const char* const sizesText = "<PROPERTIES><VALUE name=\"ui_width\" val=\"1200\"/><VALUE name=\"ui_height\" val=\"800\"/></PROPERTIES>";
} // namespace

// A host's plug-in scan constructs the processor, which loads the settings file. Each of these
// froze or crashed that scan when JUCE read the file; now the scan completes, the editor opens at
// its default size and its first save writes a fresh file.
TEST (HostileSettingsFile, CannotStopAScan)
{
    struct Case
    {
        const char* name;
        Place place;
    };

    const Case cases[] = {
        { "processing instruction inside an element", bytes (hostile::instructionInsideAnElement (root)) },
        { "nesting deeper than the stack", bytesMadeBy ([] { return hostile::deepNesting (root); }) },
        // JUCE looks each key up among all those read before it: a million take about half an hour.
        { "binary layout with a count of 2^31 - 1 over a million distinct keys", bytesMadeBy ([] { return binaryProperties (false, 0x7fffffff, 1000000); }) },
        { "compressed binary layout, the same", bytesMadeBy ([] { return binaryProperties (true, 0x7fffffff, 1000000); }) },
        { "a FIFO", fifo },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto place = c.place;

        EXPECT_COMPLETES_ISOLATED ([place]
        {
            removeSettingsFolder();
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            place (settingsFile());

            EXPECT_EQ (openedSize(), defaultSize);
            EXPECT_EQ (storedSize(), defaultSize);
        });
    }

    removeSettingsFolder();
}

// A FIFO swapped in after the file was found usable blocked JUCE's loader, which opened the path anew,
// and with it the host's scan. While another thread keeps putting a FIFO and a valid file at the path
// in turn, processors are created again and again: each finishes, with the stored size or with none.
TEST (HostileSettingsFile, SwappedForAFifoAtAnyMomentNeverStopsAScan)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        removeSettingsFolder();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        int stored = 0, fresh = 0;

        FifoSwapper swapper (settingsFile(), sizesText);

        // Until both have been met often; only the watchdog ends a scan that blocks.
        while (stored < 25 || fresh < 25)
        {
            MorvaneAudioProcessor processor;
            ++(processor.settingsFile->getIntValue ("ui_width") == 1200 ? stored : fresh);
        }
    });

    removeSettingsFolder();
}

// When the set-aside name is taken by a folder, the file cannot be moved: it stays where it is,
// still never read, and no save replaces it.
TEST (HostileSettingsFile, ThatCannotBeMovedIsNeitherReadNorReplaced)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        removeSettingsFolder();
        ASSERT_TRUE (setAsideFile().getChildFile ("kept").create());
        const auto text = hostile::instructionInsideAnElement (root);
        ASSERT_TRUE (writeBytes (settingsFile(), text));

        EXPECT_EQ (openedSize(), defaultSize);
        EXPECT_EQ (settingsFile().loadFileAsString().toStdString(), text);

        // Still named, so "SHOW PREFERENCES FILE" shows it.
        const auto settings = mrv::SettingsFileGuard::open (settingsFile());
        EXPECT_EQ (settings->getFile(), settingsFile());
        settings->setValue ("ui_width", 1350);
        EXPECT_FALSE (settings->save());
        EXPECT_EQ (settingsFile().loadFileAsString().toStdString(), text);
    });

    removeSettingsFolder();
}

// A read that fails for a reason of the moment (here: too many open files) says nothing against a
// valid file. It stays where it is, with its stored size, named but never written, and the next
// instance opens at that size.
TEST (HostileSettingsFile, ValidFileThatCannotBeReadForNowIsKept)
{
    EXPECT_COMPLETES_ISOLATED ([]
    {
        removeSettingsFolder();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (writeBytes (settingsFile(), sizesText));

        std::unique_ptr<mrv::SettingsFile> settings;

        // The undefined-behaviour sanitizer's first check of a type fails without a free descriptor:
        // one settings object made beforehand spares it that.
        mrv::SettingsFile (juce::File(), nullptr, false);

        {
            // Every descriptor the limit allows taken, so the file cannot be opened.
            rlimit before {};
            ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &before), 0);
            const rlimit limit { 64, before.rlim_max };
            ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &limit), 0);
            std::vector<int> taken { ::open ("/dev/null", O_RDONLY) };
            ASSERT_GE (taken.front(), 0);

            for (int fd = ::dup (taken.front()); fd >= 0; fd = ::dup (taken.front()))
                taken.push_back (fd);

            ASSERT_EQ (errno, EMFILE);
            settings = mrv::SettingsFileGuard::open (settingsFile());

            for (auto fd : taken)
                ::close (fd);

            ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &before), 0);
        }

        EXPECT_FALSE (setAsideFile().exists());
        EXPECT_EQ (settingsFile().loadFileAsString(), sizesText);
        EXPECT_EQ (settings->getFile(), settingsFile());

        settings->setValue ("ui_width", 900);
        settings->setValue ("ui_height", 600);
        EXPECT_FALSE (settings->save());
        settings.reset();
        EXPECT_EQ (settingsFile().loadFileAsString(), sizesText);

        EXPECT_EQ (openedSize(), juce::Rectangle<int> (1200, 800));
    });

    removeSettingsFolder();
}

//==============================================================================
class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { removeSettingsFolder(); }
    void TearDown() override { removeSettingsFolder(); }
};

// What the plug-in and JUCE wrote, in the encodings JUCE's parser reads, opens at its size and is
// left as it was.
TEST_F (SettingsFile, ValidFilesReadAsBeforeAndStayUntouched)
{
    const auto text = writtenByJuce();

    struct Case
    {
        const char* name;
        Place place;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        { "as the editor wrote it", editorResizedTo, { 1200, 800 } },
        { "as JUCE writes it", bytes (statetest::utf8 (text, false)), { 1200, 800 } },
        { "with an entry holding XML", bytes (statetest::utf8 (writtenByJuce (true), false)), { 1200, 800 } },
        { "with a UTF-8 byte-order mark", bytes (statetest::utf8 (text, true)), { 1200, 800 } },
        { "in UTF-16 little-endian", bytes (statetest::utf16 (text, false)), { 1200, 800 } },
        { "in UTF-16 big-endian", bytes (statetest::utf16 (text, true)), { 1200, 800 } },
        { "on one line, after a comment", bytes (std::string ("<!-- sizes -->\r\n") + sizesText), { 1200, 800 } },
        { "root in lower case", bytes (juce::String (sizesText).replace ("PROPERTIES", "properties").toStdString()), { 1200, 800 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeSettingsFolder();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        c.place (settingsFile());

        juce::MemoryBlock before;
        ASSERT_TRUE (settingsFile().loadFileAsData (before));

        EXPECT_EQ (openedSize(), c.expected);

        juce::MemoryBlock after;
        EXPECT_TRUE (settingsFile().loadFileAsData (after));
        EXPECT_EQ (after, before);
        EXPECT_FALSE (setAsideFile().exists());
    }
}

// Anything else is moved aside, replacing the copy kept before; the editor opens at its default
// size and writes a fresh file.
TEST_F (SettingsFile, OtherFilesAreSetAsideAndReplaced)
{
    const std::string padding ((size_t) mrv::PresetReader::maxTextBytes, '\n');

    struct Case
    {
        const char* name;
        std::string content;
        Place place; // in place of the content: a link
    };

    const Case cases[] = {
        { "not XML", "ui_width=1200\nui_height=800\n", {} },
        { "cut short", "<PROPERTIES><VALUE name=\"ui_width\" val=\"1200\"", {} },
        { "another root", juce::String (sizesText).replace ("PROPERTIES", "Morvane").toStdString(), {} },
        { "JUCE's binary layout", binaryProperties (false, 2, 2), {} },
        { "JUCE's compressed binary layout", binaryProperties (true, 2, 2), {} },
        { "a DOCTYPE", std::string ("<!DOCTYPE PROPERTIES>") + sizesText, {} },
        { "bytes that are not UTF-8", std::string (sizesText).insert (12, "\xe2\x82"), {} },
        { "larger than the reader takes", sizesText + padding, {} },
        { "empty", {}, {} },
        { "a link to a device", {}, linkToADevice },
    };

    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile().deleteFile();
        (c.place != nullptr ? c.place : bytes (c.content)) (settingsFile());

        EXPECT_EQ (openedSize(), defaultSize);
        EXPECT_EQ (storedSize(), defaultSize);

        if (c.place != nullptr)
        {
            EXPECT_TRUE (setAsideFile().isSymbolicLink());
        }
        else
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (setAsideFile().loadFileAsData (kept));
            EXPECT_TRUE (asString (kept) == c.content); // not EXPECT_EQ: no dump of 4 MB
        }
    }
}

// The plug-in's settings object reads and writes the layout JUCE's own settings file object does:
// from the same file, after the same changes, both save the same bytes, entries held as XML included.
TEST_F (SettingsFile, SavesWhatJucesOwnSettingsFileSaves)
{
    const auto before = statetest::utf8 (writtenByJuce (true), false);

    const auto savedBy = [&before] (auto makeSettings)
    {
        writeBytes (settingsFile(), asString (before));

        {
            auto settings = makeSettings();
            settings->setValue ("ui_width", 1350);
            settings->setValue ("ui_height", 900);
            settings->setValue ("added", "<tag a=\"1\">text</tag>");
            EXPECT_TRUE (settings->saveIfNeeded());
            EXPECT_FALSE (settings->needsToBeSaved());
        }

        return settingsFile().loadFileAsString();
    };

    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    const auto ours = savedBy ([] { return mrv::SettingsFileGuard::open (settingsFile()); });
    const auto juces = savedBy ([] { return std::make_unique<juce::PropertiesFile> (settingsFile(), juce::PropertiesFile::Options()); });

    EXPECT_EQ (ours, juces);
    EXPECT_TRUE (ours.contains ("<list>")) << ours;
    EXPECT_FALSE (setAsideFile().exists());
}

// JUCE reads nothing from a folder, so one in the file's place stays.
TEST_F (SettingsFile, FolderInItsPlaceIsLeftAlone)
{
    ASSERT_TRUE (settingsFile().createDirectory());

    EXPECT_EQ (openedSize(), defaultSize);
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_FALSE (setAsideFile().exists());
}
