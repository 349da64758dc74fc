#include "screens/SongBrowser.h"

#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIScrollView.h"
#include "screens/PopupManager.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// A name too long for its row keeps its start and its end (the kind of file): "a song with…away.wav".
std::string Shortened(const std::string& name, size_t most) {
    // Counted in characters, not bytes: a cut never splits one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= most) return name;
    const size_t head = most * 2 / 3, tail = most - head - 1;
    return name.substr(0, starts[head]) + "\u2026" + name.substr(starts[starts.size() - tail]);
}

// A folder's path too long for its line keeps its end, where the player is: "…/Live/2019/Summer".
std::string EndOf(const std::string& path, size_t most) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < path.size(); ++i)
        if ((static_cast<unsigned char>(path[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= most) return path;
    return "\u2026" + path.substr(starts[starts.size() - (most - 1)]);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

fs::path SongBrowser::Home() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    if (home.empty()) return {};
    std::error_code ec;
    fs::path real = fs::canonical(home, ec);
    return ec || !fs::is_directory(real, ec) ? fs::path() : real;
}

fs::path SongBrowser::MusicFolder() {
    const fs::path home = Home();
    if (home.empty()) return {};
    fs::path music = home / "Music";
    if (const char* m = std::getenv("XDG_MUSIC_DIR"); m && *m) music = m;
    std::error_code ec;
    fs::path real = fs::canonical(music, ec);
    if (ec || !fs::is_directory(real, ec) || !Inside(real, home) || real == home) return {};
    return real;
}

bool SongBrowser::IsSongFile(const fs::path& file) {
    static const char* const kinds[] = {".mp3", ".ogg", ".oga", ".opus", ".flac", ".wav", ".aif", ".aiff"};
    const std::string ext = Lower(file.extension().string());
    return std::find_if(std::begin(kinds), std::end(kinds), [&](const char* k) { return ext == k; }) != std::end(kinds);
}

bool SongBrowser::Inside(const fs::path& p, const fs::path& root) {
    if (root.empty() || p.empty()) return false;
    auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    return r == root.end();
}

void SongBrowser::ResetClassValues() {
    instance = engine::Ref<SongBrowser>();
    lastFolder_.clear();
}

SongBrowser* SongBrowser::Create() {
    SongBrowser* b = CreateInSlot<SongBrowser>(kTemplate, instance);
    if (!b) return nullptr;
    if (engine::Trace::enabled()) engine::Trace::Write("popup", {{"kind", "SongBrowser"}, {"text", "Add a song"}});
    const fs::path home = Home();
    if (home.empty()) {
        b->Say("There is no home folder to look for songs in");
        return b;
    }
    std::error_code ec;
    if (lastFolder_.empty() || !Inside(lastFolder_, home) || !fs::is_directory(lastFolder_, ec) || !b->Open(lastFolder_)) b->Open(home);
    if (b->musicBtn) b->musicBtn->SetActive(!MusicFolder().empty());
    return b;
}

void SongBrowser::DestroyPopup() { DestroyInSlot(instance); }

void SongBrowser::Say(const std::string& text) {
    if (messageLabel) messageLabel->SetText(text);
}

bool SongBrowser::Open(const fs::path& asked) {
    const fs::path home = Home();
    const std::string shown = asked.filename().empty() ? asked.string() : asked.filename().string();
    std::error_code ec;
    const fs::path real = fs::canonical(asked, ec);
    if (ec) {
        Say("Cannot open \"" + shown + "\": " + ec.message());
        return false;
    }
    if (!Inside(real, home)) {
        Say("Songs are added from your home folder and the folders in it");
        return false;
    }
    fs::directory_iterator it(real, ec);
    if (ec) {
        Say("Cannot open \"" + shown + "\": " + ec.message());
        return false;
    }
    std::vector<Entry> found;
    bool cut = false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code e2;
        const fs::path target = fs::canonical(it->path(), e2);
        // A link that is broken or leads out of the home folder is not offered.
        if (e2 || !Inside(target, home)) continue;
        Entry entry{name, target, fs::is_directory(target, e2)};
        if (!entry.folder && !(fs::is_regular_file(target, e2) && IsSongFile(it->path()))) continue;
        if (found.size() >= kMaxEntries) {
            cut = true;
            break;
        }
        found.push_back(std::move(entry));
    }
    if (ec) {
        Say("Cannot read all of \"" + shown + "\": " + ec.message());
    } else if (cut) {
        Say("Showing the first " + std::to_string(kMaxEntries) + " entries of this folder");
    } else if (found.empty()) {
        Say("No songs or folders here (songs: MP3, Ogg, Opus, FLAC, WAV, AIFF)");
    } else {
        Say("");
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        return Lower(a.name) < Lower(b.name);
    });
    folder_ = real;
    lastFolder_ = real;
    entries_ = std::move(found);
    if (folderLabel) {
        const fs::path rel = real.lexically_relative(home);
        folderLabel->SetText(rel.empty() || rel == "." ? "~" : EndOf("~/" + rel.string(), kFolderCharacters));
    }
    if (upBtn) upBtn->SetActive(real != home);
    ShowEntries();
    if (engine::Trace::enabled())
        engine::Trace::Write("browser_folder", {{"folder", real.string()}, {"entries", entries_.size()}});
    return true;
}

void SongBrowser::ShowEntries() {
    engine::UIScrollView* view = list.get();
    if (!view || !view->content || !rowTemplate) return;
    engine::Transform* content = view->content.get();
    while (content->childCount() > 0) {
        engine::Transform* ch = content->GetChild(0);
        ch->SetParent(nullptr, false);
        engine::Destroy(ch->gameObject());
    }
    view->SetOffset(0);
    view->SetEntries(
        static_cast<int>(entries_.size()),
        [this, content]() {
            engine::GameObject* row = engine::AddChild(content->gameObject(), rowTemplate.get());
            if (row) row->SetActive(true);
            return row;
        },
        [this](engine::GameObject* row, int i) {
            auto* r = row->GetComponent<SongBrowserRow>();
            if (!r) return;
            r->index = i;
            const Entry& e = entries_[static_cast<size_t>(i)];
            row->name = "Row_" + e.name;
            const std::string name = Shortened(e.name, kRowCharacters);
            if (r->label) r->label->SetText(e.folder ? "\u25B8  " + name + "/" : "\u266A  " + name);
        });
}

engine::GameObject* SongBrowser::RowOf(const std::string& name) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return list ? list->CardFor(static_cast<int>(i)) : nullptr;
    return nullptr;
}

void SongBrowser::Choose(size_t index) {
    if (index >= entries_.size()) return;
    const Entry e = entries_[index];
    if (e.folder) {
        Open(e.path);
        return;
    }
    // Looked at again as it is picked: the file may have gone or changed into something else.
    std::error_code ec;
    const fs::path real = fs::canonical(e.path, ec);
    if (ec || !Inside(real, Home()) || !fs::is_regular_file(real, ec)) {
        Say("\"" + e.name + "\" is no longer there");
        return;
    }
    auto pick = onPick;
    DestroyPopup();
    if (pick) pick(real.string());
    else engine::Debug::LogWarning("SongBrowser: nothing takes the picked song " + real.string());
}

void SongBrowser::OnUpClick() {
    if (folder_ != Home()) Open(folder_.parent_path());
}

void SongBrowser::OnHomeClick() { Open(Home()); }

void SongBrowser::OnMusicClick() {
    const fs::path music = MusicFolder();
    if (music.empty()) Say("There is no music folder in your home folder");
    else Open(music);
}

void SongBrowser::DeclareFields(engine::FieldList<SongBrowser>& f) {
    BasePopup::DeclareFields(f);
    f("folderLabel", &SongBrowser::folderLabel)("messageLabel", &SongBrowser::messageLabel)("list", &SongBrowser::list)(
        "rowTemplate", &SongBrowser::rowTemplate)("upBtn", &SongBrowser::upBtn)("musicBtn", &SongBrowser::musicBtn);
    f.Method("OnUpClick", &SongBrowser::OnUpClick).Method("OnHomeClick", &SongBrowser::OnHomeClick);
    f.Method("OnMusicClick", &SongBrowser::OnMusicClick).Method("OnCancelClick", &SongBrowser::OnCancelClick);
}

void SongBrowserRow::OnClick() {
    if (SongBrowser* b = SongBrowser::instance.get()) b->Choose(static_cast<size_t>(index));
}

CADENCE_COMPONENT(SongBrowser);
CADENCE_COMPONENT(SongBrowserRow);
