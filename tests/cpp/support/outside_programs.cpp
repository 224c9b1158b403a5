#include <random>
#include <string_view>

#include "support/outside_programs.h"

namespace testing_support {

std::filesystem::path freshTempDir(const std::string& prefix) {
  // Six random letters, as mkdtemp gives: the names stay short, since what the tests start (a
  // browser's socket, for one) puts paths of its own under them.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += letters[random() % letters.size()];
    std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) return path;
    if (error) return {};
  }
}

}  // namespace testing_support
