/*
 * Draws random folder names until one is new.
 */
#include <random>

#include "support/outside_programs.h"

namespace testing_support {

std::filesystem::path freshTempDir(const std::string& prefix) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (;;) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random() % 1000000));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) return path;
    // False without an error means the name was taken, so another is drawn; an error gives an
    // empty path.
    if (error) return {};
  }
}

}  // namespace testing_support
