// Stands in for msedge.exe in the Windows program tests. Each start appends one line to
// "msedge-runs.log" beside this program: its arguments as Windows split the command line, joined
// by tabs, in UTF-8. Started with --print-to-pdf=<path>, it writes a small valid PDF there, as the
// headless browser would.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

bool writeFile(const std::wstring& path, const std::string& bytes, bool append) {
  HANDLE file = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// One page with one line of text; the offsets of the cross-reference table are counted here, and
// a comment makes the file larger than the 500 bytes below which the program calls an export failed.
std::string smallPdf() {
  const std::string content = "BT /F1 24 Tf 72 760 Td (Stub checklist) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n%" + std::string(300, 'x') + "\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return 1;

  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring log = self.substr(0, self.find_last_of(L'\\') + 1) + L"msedge-runs.log";

  std::string line;
  const std::wstring pdfFlag = L"--print-to-pdf=";
  std::wstring pdfPath;
  for (int i = 1; i < count; ++i) {
    const std::wstring arg = args[i];
    if (i > 1) line += '\t';
    line += utf8(arg);
    if (arg.rfind(pdfFlag, 0) == 0) pdfPath = arg.substr(pdfFlag.size());
  }
  LocalFree(args);
  writeFile(log, line + "\n", true);
  if (!pdfPath.empty() && !writeFile(pdfPath, smallPdf(), false)) return 2;
  return 0;
}
