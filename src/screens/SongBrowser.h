#pragma once
// "Add song…": a file browser inside the game for picking a song to import. It shows the folders and the
// audio files (of the kinds the import reads) of the player's home folder and below, with the parent,
// the home and the music folder as shortcuts. Every path is resolved before it is listed or opened and
// must lie inside the home folder: a link that leads out of it is not shown, and nothing walks above it.
// A folder that cannot be read says so and the browser stays where it was.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class UIScrollView;
}

class SongBrowser : public BasePopup {
public:
    struct Entry {
        std::string name;
        std::filesystem::path path;  // resolved
        bool folder = false;
    };

    static constexpr const char* kTemplate = "GUI/Popup/SongBrowser";
    // A folder with more entries than this shows the first ones and says so.
    static constexpr size_t kMaxEntries = 2000;
    // A row shows names of up to this many characters whole, longer ones shortened in the middle.
    static constexpr size_t kRowCharacters = 30;
    static constexpr size_t kFolderCharacters = 44;

    engine::Ref<engine::UILabel> folderLabel;
    engine::Ref<engine::UILabel> messageLabel;
    engine::Ref<engine::UIScrollView> list;
    engine::Ref<engine::GameObject> rowTemplate;
    engine::Ref<engine::GameObject> upBtn;
    engine::Ref<engine::GameObject> musicBtn;
    static inline engine::Ref<SongBrowser> instance;

    // What picking a song does (the app imports it behind the progress popup).
    static inline std::function<void(const std::string& file)> onPick;

    // Opens the browser at the home folder (or where it was last left, while that is still there).
    static SongBrowser* Create();
    static void DestroyPopup();

    // The home folder, resolved ("" when there is none); the music folder inside it ("" when none).
    static std::filesystem::path Home();
    static std::filesystem::path MusicFolder();
    // The file kinds the import reads, by the name's ending.
    static bool IsSongFile(const std::filesystem::path& file);
    // `p` resolved lies in `root` (or is it).
    static bool Inside(const std::filesystem::path& p, const std::filesystem::path& root);

    // Shows `folder`; false (the message says why, the listing stays as it was) when it cannot be read or
    // lies outside the home folder.
    bool Open(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::string message() const { return messageLabel ? messageLabel->GetText() : std::string(); }
    // The entry's row in the list (scrolled into the window), null for none.
    engine::GameObject* RowOf(const std::string& name);

    // A row pressed: a folder opens, a song is imported.
    void Choose(size_t index);
    void OnUpClick();
    void OnHomeClick();
    void OnMusicClick();
    void OnCancelClick() { DestroyPopup(); }
    void OnBackBtnClick() override { DestroyPopup(); }

    static void DeclareFields(engine::FieldList<SongBrowser>& f);
    static void ResetClassValues();

private:
    void Say(const std::string& text);
    void ShowEntries();
    std::filesystem::path folder_;
    std::vector<Entry> entries_;
    static inline std::filesystem::path lastFolder_;
};

// One row of the browser's list.
class SongBrowserRow : public engine::Component {
public:
    int index = -1;
    engine::Ref<engine::UILabel> label;
    void OnClick();
    static void DeclareFields(engine::FieldList<SongBrowserRow>& f) {
        f("label", &SongBrowserRow::label);
        f.Method("OnClick", &SongBrowserRow::OnClick);
    }
};
