#pragma once
// One play of one level as it was chosen: the level's name, its catalogue entry, the chart's tab, whether
// it resumes from the last checkpoint, and where it was started from. Whoever starts a level (the song
// list, the end screen's revive and retry, the course command, a test) hands one session down before the
// level scene loads; the level's controller and song loader take it as they open, and the controller
// hands it on to every part in the level's context. Nothing below the screens asks the screens or the
// catalogue which level is being played.
//
// The difficulty. A level is played on one tab of its chart (`tab`). The song list hands down the tab the
// player picked for the song (`MainScreen::ChosenTab`); a run may ask one tab for every level it plays
// (`play --tab`: `LevelSession::AskTab`), which the song list's choice gives way to and which a session
// made without a list's choice (`Of` without a tab: the course command's, a level scene opened on its
// own) takes; Easy when nothing is asked. A level's record on a tab: `ConfigManager::GetSceneData(name)`,
// then `SceneData::Record(tab)` (stars and best score; a tab never finished reads as 0 and 0); the
// unlock and the coins stay the song's. The players' names of the tabs are `DifficultyName`
// (data/NoteTab.h), read back by `ParseDifficulty`.
#include "data/SceneCfg.h"
#include "data/NoteTab.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

struct LevelSession {
    enum class Origin {
        // Chosen on the song list (or handed down as if it had been): it earns currency and records.
        SongList,
        // A level scene opened on its own: named after the scene, it earns nothing.
        OwnScene,
    };

    std::string levelName;
    // The catalogue's id of the level (the end screen's suggestions leave it out).
    int levelId = 0;
    // The level's catalogue entry as it was when the level was chosen; none for a level not in it.
    std::optional<SceneCfg> entry;
    NoteTab tab = NoteTab::Easy;
    // The level opens at the last checkpoint before the runner's death instead of at the start. A
    // preparation spends it: the game after a revive starts from the beginning unless one is asked again.
    bool revive = false;
    Origin origin = Origin::SongList;

    // A level chosen by name, with its catalogue entry when it has one (`entry` is copied), on the tab the
    // run asked for (Easy when none).
    static LevelSession Of(std::string name, const SceneCfg* entry, Origin origin = Origin::SongList) {
        return Of(std::move(name), entry, AskedTab().value_or(NoteTab::Easy), origin);
    }
    // The same on a tab of the caller's.
    static LevelSession Of(std::string name, const SceneCfg* entry, NoteTab tab, Origin origin = Origin::SongList) {
        LevelSession s;
        s.tab = tab;
        s.levelName = std::move(name);
        if (entry) {
            s.levelId = entry->id;
            s.entry = *entry;
        }
        s.origin = origin;
        return s;
    }

    // The session handed down last: the one being played, or the next level scene's. Before any is
    // handed down, an empty one (no name, no entry), as a fresh process starts.
    static std::shared_ptr<const LevelSession> Current() { return handed_ ? handed_ : Empty(); }
    static void HandDown(LevelSession session) { handed_ = std::make_shared<const LevelSession>(std::move(session)); }
    // The session being played again as it is, with `revive` as given.
    static void HandDownAgain(bool revive) {
        LevelSession s = *Current();
        s.revive = revive;
        HandDown(std::move(s));
    }
    // The tab this run plays every level on, whatever the song list's choice (`play --tab`); none when
    // the run asked for none.
    static std::optional<NoteTab> AskedTab() { return askedTab_; }
    static void AskTab(std::optional<NoteTab> tab) { askedTab_ = tab; }

    // Back to a fresh process's: none handed down, no tab asked.
    static void Reset() {
        handed_.reset();
        askedTab_.reset();
    }

private:
    static const std::shared_ptr<const LevelSession>& Empty() {
        static const std::shared_ptr<const LevelSession> empty = std::make_shared<const LevelSession>();
        return empty;
    }
    static inline std::shared_ptr<const LevelSession> handed_;
    static inline std::optional<NoteTab> askedTab_;
};
