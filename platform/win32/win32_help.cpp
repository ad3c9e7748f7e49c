#include "platform/win32/win32_help.h"

#include <string>

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/win32_text.h"

namespace vask::win32 {

namespace {

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring wide;
  MultiToWide(CP_UTF8, text, wide);
  return wide;
}

bool WriteAll(HANDLE h, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) || wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

bool WriteToConsole(const std::wstring& text) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    DWORD wrote = 0;
    ok = WriteConsoleW(out, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote, nullptr) && wrote > 0;
    done += wrote;
  }
  CloseHandle(out);
  return ok;
}

}  // namespace

bool AskedForHelp() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return false;
  const bool asked = argc == 2 && (std::wstring_view(argv[1]) == L"--help" || std::wstring_view(argv[1]) == L"-h");
  LocalFree(argv);
  return asked;
}

void ShowHelp(std::string_view text, std::wstring_view caption) {
  const std::string bytes = WithCrLf(text);
  // Redirected by whoever started us: a file, a pipe or a device such as
  // NUL takes the bytes. A console handle is left to the console below.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(out);
    DWORD mode = 0;
    const bool device = type == FILE_TYPE_CHAR && !GetConsoleMode(out, &mode);
    if ((type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || device) && WriteAll(out, bytes)) return;
  }
  // Started from a command prompt: its console. A program that has one
  // already is denied attaching and writes there all the same (Wine hands
  // its console to a window program started from it).
  const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  if (attached || GetLastError() == ERROR_ACCESS_DENIED) {
    const bool written = WriteToConsole(Utf8ToWide(bytes));
    if (attached) FreeConsole();
    if (written) return;
  }
  const std::wstring boxText = Utf8ToWide(text);
  const std::wstring boxCaption(caption);
  MessageBoxW(nullptr, boxText.c_str(), boxCaption.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace vask::win32
