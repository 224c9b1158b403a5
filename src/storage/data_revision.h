#pragma once
// The revision of "data.json": a number kept in memory and advanced by every save, so that a window
// holding an older copy of the register can never overwrite a newer one saved by another window.
// Also keeps a damaged "data.json" aside before the first save would replace it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace storage {

inline constexpr std::string_view staleCopyMessage =
    "הרשימה שונתה בינתיים בחלון אחר של התוכנה, ולכן השינוי האחרון כאן לא נשמר.";

// The revision of the stored document now. It starts from the time the program started, so a
// revision seen by a window of an earlier run never matches one of this run.
std::int64_t dataRevision();

// Where a save was made from: the revision the window had read or last saved, the window's own id
// (any text; empty when the window sent none) and the number of the save among that window's
// saves (rising by one a save; none when the window sent none).
struct SaveBase {
  std::int64_t revision = 0;
  std::string window;
  std::optional<std::uint64_t> sequence;
};

// Makes one save of the data document with `save` (saveData, say) and advances the revision;
// gives the new revision, or the failure of `save` (the revision stays then).
// With a base, the save is refused with staleCopyMessage unless the base's revision is the current
// one, or the saves since that revision were all made by this same window with lower numbers (a
// window's own saves may overtake each other's replies, and its newer copy holds all it saved);
// so an older save of a window never lands over its newer one, nor over another window's. Without
// a base the save is made as it comes. Before the first save over a "data.json" that is damaged (present but
// unreadable or not valid JSON), and once the folder has passed checkFolderFor, that file is copied
// to configDir / "data-damaged-" + today + ".json" (" (2)" and so on before ".json" when taken;
// readable by the account alone); it is not in the backup folder, so it is never listed, counted
// or trimmed as a daily backup. One copy is made of each damaged content, however many saves fail
// after it. If it can't be copied, nothing is saved and the save fails with saveFailedMessage.
tolvik::Result<std::int64_t> saveAtRevision(const std::optional<SaveBase>& base, std::string_view today,
                                            const std::function<tolvik::Status()>& save);

// "data.json" for the window: its text appended to `out` when it is one valid JSON value
// (`present`), and whether it is damaged (there, but unreadable or not valid JSON; `out` is then as
// it was). The text is checked once, and not at all when the file is the one this process's last
// save wrote (and checked). Nothing is read in a folder checkFolderFor refuses: not present, not
// damaged.
struct StoredData {
  bool present = false;
  bool damaged = false;
};
StoredData appendStoredData(std::string& out);

}  // namespace storage
