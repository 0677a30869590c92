#include "captures/downloads.hpp"

#include "base/env.hpp"
#include "captures/support/library.hpp"

namespace velnor::captures {
namespace {

using testing::bundle;
using testing::Library;
using testing::must;
using velnor::testing::error_of;
using velnor::testing::ScopedEnv;

/// A home of the test's own, with a `user-dirs.dirs` that says `line`.
struct Home {
  fsutil::TempDir folder = velnor::testing::temp_dir();
  ScopedEnv home{"HOME", folder.path().string()};
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};

  explicit Home(std::optional<std::string> line = std::nullopt) {
    if (!line) return;
    must(fsutil::ensure_dir(folder.path() / ".config"));
    must(fsutil::write_atomic(folder.path() / ".config/user-dirs.dirs", "# written by a test\n" + *line));
  }
};

TEST(DownloadFolder, IsWhatTheUsersFoldersNameElseDownloadsAtHome) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "Downloads"},
      {R"(XDG_DOWNLOAD_DIR="$HOME/Téléchargements")", "Téléchargements"},
      {R"(  XDG_DOWNLOAD_DIR="$HOME/my \"files\"")", R"(my "files")"},
      {R"(XDG_DOWNLOAD_DIR="/srv/in")", "/srv/in"},
      {R"(XDG_DOWNLOAD_DIR="$HOME")", ""},
      {R"(XDG_DOWNLOAD_DIR=relative)", "Downloads"},
      {R"(XDG_DOCUMENTS_DIR="$HOME/Docs")", "Downloads"},
  };
  for (const auto& [line, below] : cases) {
    const Home home(line);
    const fs::path expected = below.starts_with('/') ? fs::path(below) : home.folder.path() / below;
    const auto found = env::download_dir();
    if (below.empty()) {
      EXPECT_EQ(error_of(found), "the download folder is switched off");
    } else {
      EXPECT_EQ(must(found), expected) << line.value_or("(none)");
    }
  }
}

TEST(SaveToDownloads, CopiesUnderTheTitleWithoutReplacingAnything) {
  const Home home(R"(XDG_DOWNLOAD_DIR="$HOME/Dl")");
  const fs::path downloads = home.folder.path() / "Dl";
  fs::create_directory(downloads);
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  must(library.store.set_title(record.id, "  Quarterly / report  "));

  const fs::path first = must(save_capture_to_downloads(library.store, record.id));
  const fs::path second = must(save_capture_to_downloads(library.store, record.id));
  EXPECT_EQ(first.parent_path(), downloads);
  EXPECT_NE(first, second);
  EXPECT_EQ(library.read(first), library.read(record.path));
  EXPECT_EQ(library.read(second), library.read(record.path));
  EXPECT_FALSE(must(library.store.capture(record.id)).archived_at) << "saving a copy archives nothing";
}

TEST(SaveToDownloads, RefusesWhatIsNotReadyAndAFolderThatIsMissing) {
  Library library;
  const Capture record = must(library.store.save_capture(bundle(), std::nullopt));
  {
    const Home home;
    EXPECT_EQ(error_of(save_capture_to_downloads(library.store, record.id)), "no Downloads folder");
    EXPECT_FALSE(fs::exists(home.folder.path() / "Downloads")) << "never created";
    must(fsutil::write_atomic(home.folder.path() / "Downloads", "a file, not a folder"));
    EXPECT_EQ(error_of(save_capture_to_downloads(library.store, record.id)), "no Downloads folder");
  }
  const Home home;
  fs::create_directory(home.folder.path() / "Downloads");
  const std::string video = "capture-20260802-143108-000-glomun";
  must(fsutil::ensure_dir(library.root() / video));
  must(fsutil::write_atomic(library.root() / video / (video + ".annot.json"), R"({"media": {"type": "video"}})"));
  EXPECT_EQ(error_of(save_capture_to_downloads(library.store, video)), "this capture is not ready yet");
  EXPECT_EQ(error_of(save_capture_to_downloads(library.store, "../x")), "invalid capture id: ../x");
  EXPECT_TRUE(fs::is_empty(home.folder.path() / "Downloads"));
}

}  // namespace
}  // namespace velnor::captures
