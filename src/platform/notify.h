#pragma once
// The system's notifications (the reminder at log-in).
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// One notification of the system with an action; a click on the notification counts as the action.
struct Notice {
  std::string title;
  std::string text;    // the first line
  std::string detail;  // the second line; may be empty
  std::string action;  // the action's label; empty: no action
  std::string_view iconPng;  // the logo, as PNG bytes
  std::string iconFolder;    // a folder of ours where the logo may be kept as a file
  std::function<void()> shown;  // called once the system has taken the notice, before the wait
};
enum class NoticeEnd { notShown, ended, acted };
// Shows the notice and waits, at most `wait`, for the user to take its action or dismiss it. Gives
// notShown when the system has no notification service (nothing is shown then).
NoticeEnd showNotice(const Notice& notice, std::chrono::milliseconds wait);

}  // namespace platform
