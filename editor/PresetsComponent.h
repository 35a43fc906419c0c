#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/FileRevealer.h"
#include "editor/MrvLook.h"
#include "editor/Palette.h"

#include <functional>
#include <memory>

class MorvaneAudioProcessor;

namespace mrv
{
struct RandomManager;
}

/**
    The presets bar: randomize everything, previous, the preset name (its menu saves and loads), next and
    the configuration menu.

    The bar keeps no list: it reads the preset folder afresh for every menu and step. Loads and saves go
    through the processor, which owns the reader and the suspend/replace/name steps. Menus and the save
    dialog are asynchronous; their callbacks hold safe pointers, so closing the editor while one is open
    is harmless.
*/
class PresetsComponent : public juce::Component
{
public:
    static constexpr int savePresetItemID = 1;
    static constexpr int firstPresetItemID = 2;
    static constexpr int versionItemID = -10;

    static constexpr const char* saveDialogTitle = "SAVE PRESET";
    static constexpr const char* noFileBrowserTitle = "NO FILE BROWSER";

    static constexpr float buttonHeight = 20.0f;
    static constexpr int menuItemHeight = 18;

    PresetsComponent (MorvaneAudioProcessor&, mrv::RandomManager&);
    ~PresetsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows name on the name button; an unchanged name repaints nothing. */
    void showPresetName (const juce::String& name);

    /** Called by the editor's 50 ms tick. For a moment after a dialog opens: puts it back where it was put,
        and the keyboard focus in its field (the path's, the save dialog's name), while a window manager maps
        the new window elsewhere, without the focus, or takes the focus back. */
    void settleDialog();

    /** Where the save dialog opens: the current preset's name in the preset folder, ready to keep or type
        over; the folder alone when the name is no plain file name. */
    juce::File getSaveDialogStart() const;

    /** "SAVE PRESET...", a separator, then one item per name from firstPresetItemID on; the entry equal
        to currentName (exactly) is drawn bright blue. */
    juce::PopupMenu createPresetsMenu (const juce::StringArray& names, const juce::String& currentName) const;

    /** What a choice in the presets menu built from names does: load, save or nothing (0). */
    void presetsMenuItemChosen (int itemID, const juce::StringArray& names);

    /** The four commands, each running after the menu closes, and the disabled version line. */
    juce::PopupMenu createConfigMenu();

    /** Writes the state as the preset the save dialog chose: its extension becomes "mrvp", and a file that
        then differs from the chosen one is replaced only once the user agrees. The name changes only when
        the file was written. */
    void saveAs (const juce::File& chosen);

    /** What the bar asks of the desktop; tests stand in for it. */
    struct DesktopActions
    {
        /** Shows a fixed file or folder in the file browser; where none can, tells its path instead. */
        std::function<void (const juce::File&)> reveal;

        /** Asks whether file may be replaced and answers later; no answer once the bar is gone. */
        std::function<void (const juce::File& file, std::function<void (bool replace)> answer)> askToReplace;
    };

    DesktopActions desktop;

    /** Tells the user where file is, in a message they can copy the path from: what revealing does when no
        file browser can show the file. */
    void showPath (const juce::File& file);

    juce::Button& getNameButton() noexcept       { return nameButton; }
    juce::Button& getPreviousButton() noexcept   { return prevButton; }
    juce::Button& getNextButton() noexcept       { return nextButton; }
    juce::Button& getRandomButton() noexcept     { return rndButton; }
    juce::Button& getConfigButton() noexcept     { return confButton; }

private:
    void init_icon_button (const void* data, size_t size, const juce::Colour& pressedColour, juce::DrawableButton& button);

    juce::StringArray create_presets_names_array() const;
    void load_preset (const juce::StringArray& names, int index);

    void name_button_clicked();
    void prev_button_clicked();
    void next_button_clicked();
    void step (int direction);
    void randomize_all();
    void config_button_clicked();
    void menu_closed();

    /** Paints the whole editor again, once a menu or a dialog over it has gone. */
    void repaint_editor();

    void save_preset_selected();
    void initialize_parameters_selected();
    void save_default_selected();
    void open_presets_directory_selected();
    void show_preferences_file_selected();

    void writePreset (const juce::File& file);
    void askToReplace (const juce::File& file, std::function<void (bool)> answer);

    struct DialogButton
    {
        juce::String text;
        int result;
        juce::KeyPress key, otherKey;
    };

    /** An alert window over the bar in the editor's colours, drawn by the look. */
    std::unique_ptr<juce::AlertWindow> createDialog (const juce::String& title, const juce::String& message,
                                                     juce::MessageBoxIconType, std::initializer_list<DialogButton>);

    /** Where the editor lies on the screen: the window the bar is in. */
    juce::Rectangle<int> editorScreenBounds();

    /** The room a dialog keeps from the editor's edges. */
    static constexpr int dialogMargin = 8;

    /** For how many of the editor's 50 ms ticks after opening a dialog is put back in place: a second. */
    static constexpr int settlingTickCount = 20;

    /** Shows dialog, centred over the editor, without a modal loop; it is let go once closed, after then (with
        its button's result). */
    void showDialog (std::unique_ptr<juce::AlertWindow>& dialog, std::function<void (int)> then);

    /** Gives field the keyboard focus now and keeps it there on the ticks of the settling second: its window
        may not be mapped yet, and a window manager may give the focus elsewhere or take it back. */
    void focusDialogField (juce::TextEditor& field);

    /** The name field of JUCE's own save dialog, where no desktop dialog is installed; null otherwise. */
    static juce::TextEditor* findSaveDialogNameField();


    juce::PopupMenu::Options menuOptionsFor (juce::Component& target, int maximumColumns) const;

    MorvaneAudioProcessor& processor;
    juce::SharedResourcePointer<MrvLook> look;
    juce::SharedResourcePointer<mrv::Palette> palette;

    juce::TextButton nameButton;
    juce::DrawableButton prevButton { "prev", juce::DrawableButton::ImageFitted };
    juce::DrawableButton nextButton { "next", juce::DrawableButton::ImageFitted };
    juce::DrawableButton rndButton { "rnd", juce::DrawableButton::ImageFitted };
    juce::DrawableButton confButton { "conf", juce::DrawableButton::ImageFitted };

    mrv::RandomManager& randomManager;

    mrv::FileRevealer revealer;

    // Kept while a dialog is open; the dialog's own objects go with the bar. The path's field outlives the
    // message that shows it.
    std::unique_ptr<juce::FileChooser> saveChooser;
    std::unique_ptr<juce::AlertWindow> replaceQuestion;
    std::unique_ptr<juce::TextEditor> pathField;
    std::unique_ptr<juce::AlertWindow> pathMessage;
    bool menuShowing = false;

    juce::Component::SafePointer<juce::Component> settlingDialog;
    juce::Rectangle<int> settledBounds;
    int settlingTicks = 0;

    juce::Component::SafePointer<juce::TextEditor> focusedField;
    int focusTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComponent)
};
