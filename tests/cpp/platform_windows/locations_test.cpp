// Where things are on Windows: the base folders from the environment and the shell, and the Edge
// search order.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/desktop.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform_windows/windows_fixture.h"
#include "storage/folders.h"

namespace windows_test {
namespace {

class WindowsLocations : public WindowsTest {
 protected:
  // A stand-in program `file` in the folder `folder`.
  std::string fakeProgram(const std::string& folder, const std::string& file) {
    std::error_code error;
    fs::create_directories(platform::pathFromUtf8(folder), error);
    writeWide(wide(folder + "\\" + file), "MZ");
    return folder + "\\" + file;
  }
  std::string fakeEdge(const std::string& base) {
    return fakeProgram(base + "\\Microsoft\\Edge\\Application", "msedge.exe");
  }
  std::string fakeChrome(const std::string& base) {
    return fakeProgram(base + "\\Google\\Chrome\\Application", "chrome.exe");
  }
  void TearDown() override {
    ::RegDeleteKeyW(HKEY_CURRENT_USER, appPathsKey);
    WindowsTest::TearDown();
  }
  static constexpr const wchar_t* appPathsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
};

TEST_F(WindowsLocations, BaseFoldersComeFromTheEnvironment) {
  setEnv("APPDATA", under("רומינג\\"));  // a trailing separator goes
  setEnv("LOCALAPPDATA", under("מקומי"));
  setEnv("USERPROFILE", under("בית"));
  EXPECT_EQ(platform::configBase(), under("רומינג"));
  EXPECT_EQ(platform::localDataBase(), under("מקומי"));
  EXPECT_EQ(platform::homeDir(), under("בית"));
  EXPECT_EQ(storage::configDir(), under("רומינג\\VorlenTolvik"));
  EXPECT_EQ(storage::localDir(), under("מקומי\\VorlenTolvik"));
  // Names are looked up without regard to letter case, as Windows does.
  setEnv("AppData", under("אחר"));
  EXPECT_EQ(platform::configBase(), under("אחר"));

  // Without them the temporary folder stands in.
  setEnv("APPDATA", std::nullopt);
  setEnv("LOCALAPPDATA", std::nullopt);
  const std::string temp = platform::tempDir();
  EXPECT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), '\\');
  EXPECT_EQ(storage::configDir(), temp + "\\VorlenTolvik");
  EXPECT_EQ(storage::localDir(), temp + "\\VorlenTolvik");
}

TEST_F(WindowsLocations, DocumentsIsTheShellsKnownFolder) {
  PWSTR known = nullptr;
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known), S_OK);
  std::string expected = narrow(known);
  ::CoTaskMemFree(known);
  // Not the profile's "Documents" by name: the shell's answer, wherever the user moved it.
  setEnv("USERPROFILE", under("בית"));
  EXPECT_EQ(platform::documentsBase(), expected);
  EXPECT_EQ(storage::documentsDir(), expected);
  EXPECT_EQ(storage::outputDir(), expected + "\\Tolvik");
  EXPECT_EQ(storage::readyOutputDir(), expected + "\\Tolvik");
  EXPECT_TRUE(existsWide(wide(expected + "\\Tolvik")));
}

TEST_F(WindowsLocations, EdgeIsFoundInTheOrderOfTheProgramFolders) {
  const std::string x86 = under("Program Files (x86)"), programs = under("Program Files"), local = under("מקומי");
  setEnv("ProgramFiles(x86)", x86);
  setEnv("ProgramFiles", programs);
  setEnv("LocalAppData", local);
  EXPECT_EQ(platform::edgePath(), "");

  const std::string inLocal = fakeEdge(local);
  EXPECT_EQ(platform::edgePath(), inLocal);
  const std::string inPrograms = fakeEdge(programs);
  EXPECT_EQ(platform::edgePath(), inPrograms);
  const std::string inX86 = fakeEdge(x86);
  EXPECT_EQ(platform::edgePath(), inX86);

  // An empty or missing variable is passed over.
  setEnv("ProgramFiles(x86)", "");
  EXPECT_EQ(platform::edgePath(), inPrograms);
  setEnv("ProgramFiles(x86)", std::nullopt);
  setEnv("ProgramFiles", std::nullopt);
  EXPECT_EQ(platform::edgePath(), inLocal);
}

TEST_F(WindowsLocations, ChromeIsFoundWhenEdgeIsAbsent) {
  const std::string x86 = under("Program Files (x86)"), programs = under("Program Files"), local = under("מקומי");
  setEnv("ProgramFiles(x86)", x86);
  setEnv("ProgramFiles", programs);
  setEnv("LocalAppData", local);
  ASSERT_EQ(platform::edgePath(), "");

  // Registered under App Paths only (a folder of its own choosing, given in quotes).
  const std::string registered = fakeProgram(under("כרום"), "chrome.exe");
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, appPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring value = L"\"" + wide(registered) + L"\"";
  ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  EXPECT_EQ(platform::edgePath(), registered);

  // Installed for the user, then for the machine: the program folders come before App Paths.
  const std::string perUser = fakeChrome(local);
  EXPECT_EQ(platform::edgePath(), perUser);
  const std::string machineWide = fakeChrome(programs);
  EXPECT_EQ(platform::edgePath(), machineWide);

  // Edge anywhere comes first.
  const std::string edge = fakeEdge(local);
  EXPECT_EQ(platform::edgePath(), edge);
}

TEST(WindowsTexts, PdfMessagesNameEdgeAndTheSystemsPdfPrinter) {
  const platform::PdfMessages messages = platform::pdfMessages();
  EXPECT_EQ(messages.noBrowser,
            "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס, או Google Chrome. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".");
  EXPECT_EQ(messages.failed, "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".");
  EXPECT_TRUE(platform::browserLeadArguments().empty());  // no --no-sandbox on Windows
  EXPECT_EQ(platform::raiseOpenFileLimit(), 0u);
}

}  // namespace
}  // namespace windows_test
