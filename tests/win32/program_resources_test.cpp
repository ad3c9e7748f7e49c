// What Windows itself reads from each program's file: the application
// manifest (through the loader's own parser), the version information that
// Explorer's Properties show, and the icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Splits VASK_PROGRAM_FILES at each '|', so "a|b" gives two paths. Widening goes char by char,
// which keeps ASCII paths intact but would not decode a multibyte one.
std::vector<std::wstring> ProgramFiles() {
  std::vector<std::wstring> out;
  std::wstring current;
  for (const char* p = VASK_PROGRAM_FILES; *p != 0; ++p) {
    if (*p == '|') {
      out.push_back(current);
      current.clear();
    } else {
      current += static_cast<wchar_t>(*p);
    }
  }
  // The last path has no '|' after it, so the loop never stores it; it is added here.
  out.push_back(current);
  return out;
}

// Cuts the folder off before looking for the dot, so a dot in a folder name does no harm:
// C:\out.d\vask_sjis.exe gives vask_sjis.
std::wstring BaseName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The module's resources without running any of its code.
class Resources {
 public:
  // Mapping the file as data means no DllMain or entry point runs and no imports are resolved,
  // while the resource functions still accept the handle.
  explicit Resources(const std::wstring& file)
      : module_(::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Resources() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  // The handle is freed in the destructor, so a copy would free the same module twice.
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;
  bool Loaded() const { return module_ != nullptr; }

  // Copies the resource out, so the result stays valid after the module is freed. FindResourceW
  // takes the name before the type, the reverse of this method's order. A missing resource gives
  // an empty string, which the caller has to check.
  std::string Bytes(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = ::LoadResource(module_, found);
    const void* data = loaded == nullptr ? nullptr : ::LockResource(loaded);
    if (data == nullptr) return {};
    return std::string(static_cast<const char*>(data), ::SizeofResource(module_, found));
  }

  // The address of n travels through the LONG_PTR to CountOne, which adds one per name. When the
  // module has no resource of this type, the callback never runs and the count stays 0.
  int Count(LPCWSTR type) const {
    int n = 0;
    ::EnumResourceNamesW(module_, type, CountOne, reinterpret_cast<LONG_PTR>(&n));
    return n;
  }

 private:
  static BOOL CALLBACK CountOne(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    // TRUE keeps the enumeration going; FALSE would stop it at the first name.
    return TRUE;
  }
  HMODULE module_;
};

// The text of the first element named `name` (any prefix) and the value of
// its xmlns attribute; empty when there is none.
struct Element {
  std::string text, ns;
  std::string attributes;
};
// A plain text scan, enough for the leaf elements asked for here. It does not skip comments, and
// the text it returns runs to the next "</", so an element with children would bring their markup
// along.
Element FindElement(const std::string& xml, const std::string& name) {
  Element e;
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    std::size_t start = at + 1;
    // At a closing tag the '/' comes right after '<', so the tag comes out empty and matches no
    // name.
    const std::size_t nameEnd = xml.find_first_of(" \t\r\n/>", start);
    if (nameEnd == std::string::npos) break;
    std::string tag = xml.substr(start, nameEnd - start);
    if (const std::size_t colon = tag.find(':'); colon != std::string::npos) tag = tag.substr(colon + 1);
    // The whole name has to match, so a search for dpiAware passes over dpiAwareness.
    if (tag != name) continue;
    const std::size_t close = xml.find('>', nameEnd);
    if (close == std::string::npos) break;
    e.attributes = xml.substr(nameEnd, close - nameEnd);
    const std::size_t ns = e.attributes.find("xmlns=\"");
    // The 7 is the length of xmlns=" and the value ends at the next quote. A declaration with a
    // prefix, such as xmlns:a="...", is not found by this search.
    if (ns != std::string::npos) e.ns = e.attributes.substr(ns + 7, e.attributes.find('"', ns + 7) - ns - 7);
    // An element closed with "/>" has no text, so text stays empty.
    if (xml[close - 1] != '/') {
      const std::size_t end = xml.find("</", close);
      e.text = xml.substr(close + 1, end - close - 1);
    }
    return e;
  }
  return e;
}

// The leading space keeps a search for "name" from matching the end of a longer attribute name.
// The value starts after the space, the name, the '=' and the quote: for Id that is 2 + 3 = 5
// places on.
std::string Attribute(const Element& e, const std::string& name) {
  const std::size_t at = e.attributes.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 3;
  return e.attributes.substr(from, e.attributes.find('"', from) - from);
}

// The resource types and names as the W functions take them.
const LPCWSTR kManifestType = MAKEINTRESOURCEW(24);    // RT_MANIFEST
const LPCWSTR kProcessManifest = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
const LPCWSTR kIconGroupType = MAKEINTRESOURCEW(14);   // RT_GROUP_ICON

constexpr const char* kSettings2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr const char* kSettings2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

TEST(ProgramResources, EveryProgramCarriesTheManifestWindowsAccepts) {
  const std::vector<std::wstring> files = ProgramFiles();
  // A fixed count makes the test fail when a program drops out of the list, instead of quietly
  // checking fewer files.
  ASSERT_EQ(files.size(), 5u);
  for (const std::wstring& file : files) {
    SCOPED_TRACE(Narrow(file));
    // The loader's own parser: a manifest it refuses would keep the
    // program from starting at all.
    ACTCTXW context{};
    context.cbSize = sizeof context;
    // Without this flag lpResourceName is not taken into account.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = file.c_str();
    context.lpResourceName = kProcessManifest;
    HANDLE activation = ::CreateActCtxW(&context);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null.
    ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
    ::ReleaseActCtx(activation);

    const Resources r(file);
    ASSERT_TRUE(r.Loaded());
    const std::string xml = r.Bytes(kManifestType, kProcessManifest);
    ASSERT_FALSE(xml.empty());
    // Bytes looks up one name, so it would not notice a second manifest stored under another; the
    // count does.
    EXPECT_EQ(r.Count(kManifestType), 1);

    // Per monitor v2, falling back to the system's DPI where Windows knows
    // no v2 (dpiAwareness) or no dpiAwareness at all (dpiAware).
    const Element awareness = FindElement(xml, "dpiAwareness");
    EXPECT_EQ(awareness.ns, kSettings2016);
    EXPECT_EQ(awareness.text, "PerMonitorV2, System");
    const Element aware = FindElement(xml, "dpiAware");
    EXPECT_EQ(aware.ns, kSettings2005);
    EXPECT_EQ(aware.text, "true");
    const Element longPaths = FindElement(xml, "longPathAware");
    EXPECT_EQ(longPaths.ns, kSettings2016);
    EXPECT_EQ(longPaths.text, "true");
    // Windows 10 and 11 share one identifier.
    EXPECT_EQ(Attribute(FindElement(xml, "supportedOS"), "Id"), "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}");
    // Starts the search at the dependency, so that an assemblyIdentity standing earlier, such as
    // the program's own, is not taken for the one of the common controls.
    const Element controls = FindElement(xml.substr(xml.find("<dependentAssembly")), "assemblyIdentity");
    EXPECT_EQ(Attribute(controls, "name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(Attribute(controls, "version"), "6.0.0.0");
    EXPECT_EQ(Attribute(controls, "publicKeyToken"), "6595b64144ccf1df");

    EXPECT_GE(r.Count(kIconGroupType), 1) << "no icon";
  }
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  struct Translation {
    WORD language, codePage;
  }* t = nullptr;
  UINT size = 0;
  if (!::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) ||
      size < sizeof *t)
    return L"(no translation)";
  wchar_t key[96];
  swprintf(key, 96, L"\\StringFileInfo\\%04x%04x\\%ls", t->language, t->codePage, name);
  wchar_t* value = nullptr;
  if (!::VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &size)) return L"(none)";
  // For a string the size counts characters with the terminator, so "1.2.3" reports 6 and 5 are
  // kept.
  return std::wstring(value, size > 0 ? size - 1 : 0);
}

std::wstring Wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }

TEST(ProgramResources, VersionInformationIsTheProjectsVersion) {
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(VASK_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  for (const std::wstring& file : ProgramFiles()) {
    SCOPED_TRACE(Narrow(file));
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, info.data()));
    // VerQueryValueW hands back pointers into info, so info has to outlive every use of fixed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Each DWORD packs two 16-bit fields. Version 1.2.3 gives 0x00010002 here and 0x00030000
    // below, with the fourth field zero.
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::wstring name = BaseName(file);
    EXPECT_EQ(VersionString(info, L"ProductVersion"), Wide(VASK_PROJECT_VERSION));
    EXPECT_EQ(VersionString(info, L"FileVersion"), Wide(VASK_PROJECT_VERSION));
    EXPECT_EQ(VersionString(info, L"CompanyName"), L"the Vaskview authors");
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Vaskview and Vaskmend");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), name + L".exe");
    // The description names the program, and the code-page builds say whom
    // they are for.
    const std::wstring description = VersionString(info, L"FileDescription");
    // Without an underscore find gives npos and the whole name is kept. So vask_sjis gives vask,
    // which stays in lower case below, while other names get a capital first letter.
    std::wstring program = name.substr(0, name.find(L'_'));
    program[0] = static_cast<wchar_t>(program == L"vask" ? L'v' : std::towupper(program[0]));
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(description.rfind(program, 0), 0u) << Narrow(description);
    // Comparing two truths checks both ways: a _sjis build has to mention Japanese Windows, and
    // other builds must not.
    EXPECT_EQ(description.find(L"Japanese Windows") != std::wstring::npos, name.ends_with(L"_sjis"))
        << Narrow(description);
  }
}

}  // namespace
