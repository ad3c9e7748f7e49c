#include "tests/resources/resource_script.h"

#include "platform/textconv.h"

namespace vask {

namespace {

// A quoted resource-script string: quotes doubled, line breaks and
// backslashes escaped.
std::string Quoted(const tchar* text) {
  // A null text gives an empty pair of quotes. Going byte by byte is sound because every byte of a
  // multi-byte UTF-8 character is above 0x7F and so cannot be mistaken for a quote, line break or
  // backslash. For example, a"b\c becomes "a""b\\c".
  std::string out = "\"";
  if (text != nullptr) {
    for (char c : ToUtf8Lossy(text)) {
      if (c == '"')
        out += "\"\"";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\\')
        out += "\\\\";
      else
        out += c;
    }
  }
  return out + "\"";
}

std::string Place(const DialogControlLayout& c) {
  return std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.width) + ", " +
         std::to_string(c.height);
}

// Puts the separator before every style but the first, so the caller can add styles under any mix
// of conditions and still tell from an empty string that there were none.
void AddStyle(std::string& styles, const char* style) {
  if (!styles.empty()) styles += " | ";
  styles += style;
}

// `line` collects the statement up to the position and `styles` the optional list after it. Kinds
// with a caption put the text before the id; edits and scroll bars have no text field.
std::string Control(const DialogControlLayout& c) {
  const std::string id = std::to_string(c.id);
  std::string line;
  std::string styles;
  switch (c.kind) {
    case DialogControlKind::staticText:
      line = std::string(c.style & kCtlCentre ? "CTEXT " : "LTEXT ") + Quoted(c.text) + ", " + id + ", " + Place(c);
      if (c.style & kCtlVCentre) AddStyle(styles, "SS_CENTERIMAGE");
      break;
    case DialogControlKind::blackFrame:
      // The generic CONTROL statement takes its style before the position, so the hidden flag is
      // written here, and the shared hidden check after the switch leaves this kind out.
      line = "CONTROL \"\", " + id + ", \"Static\", SS_BLACKFRAME";
      if (c.style & kCtlHidden) line += " | NOT WS_VISIBLE";
      line += ", " + Place(c);
      break;
    case DialogControlKind::edit:
      line = "EDITTEXT " + id + ", " + Place(c);
      if (c.style & kCtlCentre) AddStyle(styles, "ES_CENTER");
      if (c.style & kCtlReadOnly) AddStyle(styles, "ES_READONLY");
      if (c.style & kCtlAutoHScroll) AddStyle(styles, "ES_AUTOHSCROLL");
      break;
    case DialogControlKind::pushButton:
      line = std::string(c.style & kCtlDefault ? "DEFPUSHBUTTON " : "PUSHBUTTON ") + Quoted(c.text) + ", " + id + ", " +
             Place(c);
      if (c.style & kCtlCentre) AddStyle(styles, "BS_CENTER");
      break;
    case DialogControlKind::checkBox:
      line = "AUTOCHECKBOX " + Quoted(c.text) + ", " + id + ", " + Place(c);
      // The null test must come first, since a string view cannot be built from a null pointer.
      if (c.text != nullptr && tstring_view(c.text).find('\n') != tstring_view::npos) AddStyle(styles, "BS_MULTILINE");
      break;
    case DialogControlKind::horizontalScrollBar: line = "SCROLLBAR " + id + ", " + Place(c); break;
  }
  // The resource compiler makes controls visible by default, so hiding one means removing that
  // style with NOT.
  if (c.kind != DialogControlKind::blackFrame && (c.style & kCtlHidden)) AddStyle(styles, "NOT WS_VISIBLE");
  if (c.style & kCtlDisabled) AddStyle(styles, "WS_DISABLED");
  if (c.style & kCtlGroup) AddStyle(styles, "WS_GROUP");
  if (c.style & kCtlTabStop) AddStyle(styles, "WS_TABSTOP");
  // The comma is written only when a style follows, which keeps plain controls free of a trailing
  // one.
  if (!styles.empty()) line += ", " + styles;
  return "    " + line + "\n";
}

std::string Dialog(const DialogTemplateLayout& d) {
  // The extended dialog form is needed for the FONT line below, whose weight, italic and character
  // set fields the plain form lacks.
  std::string out =
      std::to_string(d.id) + " DIALOGEX 0, 0, " + std::to_string(d.width) + ", " + std::to_string(d.height) + "\n";
  out += "STYLE DS_MODALFRAME | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION";
  if (d.closeBox) out += " | WS_SYSMENU";
  out += "\nCAPTION " + Quoted(d.title) + "\n";
  // Shift-JIS as the font's character set: where the face itself is missing,
  // the system picks a face that has the Japanese characters.
  out += "FONT " + std::to_string(d.pointSize) + ", " + Quoted(d.fontName) + ", 0, 0, 0x80\n";
  out += "BEGIN\n";
  for (const DialogControlLayout& c : d.controls) out += Control(c);
  out += "END\n";
  return out;
}

std::string Menu(std::span<const MenuItemLayout> menu, bool extended) {
  std::string out = extended ? "main_menu MENUEX\nBEGIN\n" : "main_menu MENU\nBEGIN\n";
  for (const MenuItemLayout& item : menu) {
    out += "    MENUITEM ";
    if (item.separator) {
      // The two menu forms mark a separator differently: MENUEX as an item with empty text and a
      // type flag, MENU with a keyword.
      out += extended ? "\"\", 0, MFT_SEPARATOR\n" : "SEPARATOR\n";
      continue;
    }
    out += Quoted(item.text) + ", " + std::to_string(item.id);
    if (extended) {
      // In MENUEX the state follows the type, so an item that is only greyed still needs
      // MFT_STRING ahead of it: ", MFT_STRING, MFS_GRAYED". An enabled item that is not
      // right-justified gets neither field.
      if (item.rightJustified || !item.enabled)
        out += std::string(", MFT_STRING") + (item.rightJustified ? " | MFT_RIGHTJUSTIFY" : "") +
               (item.enabled ? "" : ", MFS_GRAYED");
    } else {
      if (item.rightJustified) out += ", HELP";
      if (!item.enabled) out += ", GRAYED";
    }
    out += "\n";
  }
  return out + "END\n";
}

}  // namespace

std::string ResourceScript(const ResourceScriptInput& in) {
  std::string out;
  out += "// Generated from the tables of " + std::string(in.source) +
         " by tests/resources\n"
         "// (VASK_WRITE_RESOURCES=1 rewrites it); edit the tables, not this file.\n";
  // Code page 65001 is UTF-8, the encoding `Quoted` writes. The windows.h include defines the
  // style names used in the dialogs and menu.
  out += "#pragma code_page(65001)\n#include <windows.h>\n\n";
  out += std::to_string(in.iconId) + " ICON \"" + in.iconFile + "\"\n\n";
  out += Menu(in.menu, in.extendedMenu) + "\n";
  out += "STRINGTABLE\nBEGIN\n";
  for (const ResourceString& s : in.strings) out += "    " + std::to_string(s.id) + " " + Quoted(s.text) + "\n";
  out += "END\n";
  for (const DialogTemplateLayout& d : in.dialogs) out += "\n" + Dialog(d);
  return out;
}

}  // namespace vask
