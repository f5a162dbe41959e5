#include "ui/win32/Forms.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/win32/Resources.h"
#include "ui/win32/Text.h"

namespace quindova::win32ui {

namespace {

using form::Aspect;
using form::Control;

struct ControlInfo {
  Control control;
  int id;
  const wchar_t* hint;  // the tooltip; none for a control without one
};

constexpr const wchar_t* kCutHint =
    L"Number of chars to cut from file name (not include suffix nor postfix)";

// Every control of the logic with its dialog item and its hint.
constexpr std::array<ControlInfo, form::kControlCount> kControls = {{
    {Control::Edit1, IDC_Edit1, L"File or group of files to process"},
    {Control::Edit2, IDC_Edit2, L"Prefix to include"},
    {Control::Edit3, IDC_Edit3, L"Suffix to include"},
    {Control::Edit4, IDC_Edit4, L"Postfix to include"},
    {Control::Edit5, IDC_Edit5, kCutHint},
    {Control::Edit6, IDC_Edit6, nullptr},
    {Control::Edit7, IDC_Edit7, kCutHint},
    {Control::Button1, IDC_Button1, L"Choose file"},
    {Control::Button2, IDC_Button2, L"Select all files in current folder"},
    {Control::Button3, IDC_Button3, L"Start processing"},
    {Control::Button4, IDC_Button4, L"Load saved setting"},
    {Control::Button5, IDC_Button5, L"Save current setting"},
    {Control::CheckBox1, IDC_CheckBox1, L"Accept hidden file"},
    {Control::CheckBox2, IDC_CheckBox2, L"Accept system file"},
    {Control::CheckBox3, IDC_CheckBox3, L"Accept read only file"},
    {Control::CheckBox4, IDC_CheckBox4, L"Accept archive file"},
    {Control::CheckBox5, IDC_CheckBox5, L"Set file attribute to hidden"},
    {Control::CheckBox6, IDC_CheckBox6, L"Set file attribute to system"},
    {Control::CheckBox7, IDC_CheckBox7, L"Set file attribute to read only"},
    {Control::CheckBox8, IDC_CheckBox8, L"Set file attribute to archive"},
    {Control::CheckBox9, IDC_CheckBox9, L"Accept any file"},
    {Control::CheckBox10, IDC_CheckBox10, L"Modify file attributes"},
    {Control::CheckBox11, IDC_CheckBox11, nullptr},
    {Control::CheckBox12, IDC_CheckBox12, L"Modify file name"},
    {Control::CheckBox13, IDC_CheckBox13, L"Include prefix to file name"},
    {Control::CheckBox14, IDC_CheckBox14, L"Include suffix to file name"},
    {Control::CheckBox15, IDC_CheckBox15, L"Include postfix to file name"},
    {Control::CheckBox16, IDC_CheckBox16, L"Exclude postfix from file name"},
    {Control::CheckBox17, IDC_CheckBox17, L"Cut file name"},
    {Control::CheckBox18, IDC_CheckBox18, nullptr},
    {Control::CheckBox19, IDC_CheckBox19, L"Cut file name"},
    {Control::ComboBox1, IDC_ComboBox1, L"Select file name modification"},
    {Control::UpDown1, IDC_UpDown1, nullptr},
    {Control::UpDown2, IDC_UpDown2, nullptr},
    {Control::StaticText6, IDC_StaticText6, nullptr},
}};

const ControlInfo& InfoOf(Control control) {
  const ControlInfo& info = kControls.at(static_cast<std::size_t>(control));
  if (info.control != control) throw std::logic_error("the control table is out of order");
  return info;
}

std::optional<Control> ControlOfId(int id) {
  for (const ControlInfo& info : kControls) {
    if (info.id == id) return info.control;
  }
  return std::nullopt;
}

// The log window shows at most this many bytes of a log; a longer one is cut at a line end
// and says how many lines are left out. An edit control lays out all its text at once, and
// millions of lines would keep the window busy for minutes.
constexpr std::size_t kShownLogBytes = 8u << 20;

std::wstring ShownLog(const std::string& log) {
  std::string_view shown = log;
  std::size_t leftOut = 0;
  if (shown.size() > kShownLogBytes) {
    const std::size_t cut = shown.rfind('\n', kShownLogBytes);
    shown = shown.substr(0, cut == std::string_view::npos ? 0 : cut);
    const std::string_view rest = std::string_view(log).substr(shown.size());
    leftOut = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
  }
  std::wstring text;
  text.reserve(shown.size() + shown.size() / 16);
  for (wchar_t unit : Wide(shown)) {
    if (unit == L'\n') text.push_back(L'\r');
    text.push_back(unit);
  }
  if (leftOut > 0) {
    text += L"\r\n(" + std::to_wstring(leftOut) + L" more lines are not shown)";
  }
  return text;
}

// The dots per inch of the screen that `window` is on.
UINT DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

Forms* FormsOf(HWND window) {
  return reinterpret_cast<Forms*>(::GetWindowLongPtrW(window, DWLP_USER));
}

void Attach(HWND window, LPARAM forms) { ::SetWindowLongPtrW(window, DWLP_USER, forms); }

INT_PTR Handled(HWND window, LRESULT result) {
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

int IdOf(Control control) { return InfoOf(control).id; }

Forms::Forms(HINSTANCE instance, Options options)
    : instance_(instance), options_(std::move(options)) {
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&classes);

  form::FormSettings settings;
  settings.folderSeparators = "\\/";
  settings.files = options_.files;
  form::Dialogs& dialogs = options_.dialogs ? *options_.dialogs : nativeDialogs_;
  logic_ = std::make_unique<form::Form1Logic>(*this, dialogs, runner_, std::move(settings));

  form1_ = ::CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_Form1), nullptr, Form1Procedure,
                                reinterpret_cast<LPARAM>(this));
  form2_ = ::CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_Form2), nullptr, Form2Procedure,
                                reinterpret_cast<LPARAM>(this));
  if (form1_ == nullptr || form2_ == nullptr) {
    throw std::runtime_error("the windows cannot be created (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  layout1_ = std::make_unique<DesignedLayout>(form1_);
  layout2_ = std::make_unique<DesignedLayout>(form2_);
  layout1_->Apply(DpiOf(form1_));
  layout2_->Apply(DpiOf(form2_));
  runner_.SetWindow(form1_);
  nativeDialogs_.SetOwner(form1_);

  const HICON icon = ::LoadIconW(instance_, MAKEINTRESOURCEW(IDI_Quindova));
  for (HWND window : {form1_, form2_}) {
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  // The template's font, which the windows' own fonts vary.
  const auto templateFont = reinterpret_cast<HFONT>(::SendMessageW(form1_, WM_GETFONT, 0, 0));
  ::GetObjectW(templateFont, sizeof designedFont_, &designedFont_);
  PrepareControls();
  MakeMainWindowFonts(DpiOf(form1_));
  MakeLogWindowFont(DpiOf(form2_));
  AddTooltips();
  ShowEveryState();
}

Forms::~Forms() {
  for (HWND window : {form2_, form1_}) {
    if (window != nullptr && ::IsWindow(window)) {
      Attach(window, 0);
      ::DestroyWindow(window);
    }
  }
  for (HFONT font : mainFonts_) ::DeleteObject(font);
  if (logFont_ != nullptr) ::DeleteObject(logFont_);
}

void Forms::Show() { ::ShowWindow(form1_, SW_SHOW); }

HWND Forms::LogMemo() const { return ::GetDlgItem(form2_, IDC_Form2_Memo1); }

bool Forms::TranslateDialogMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && OnKey(message)) return true;
  for (HWND window : {form1_, form2_}) {
    if (window != nullptr && ::IsWindow(window) &&
        (message.hwnd == window || ::IsChild(window, message.hwnd)) &&
        ::IsDialogMessageW(window, &message)) {
      return true;
    }
  }
  return false;
}

// --- Making the windows ---

void Forms::PrepareControls() {
  const HWND caseBox = Item(Control::ComboBox1);
  for (std::string_view item : form::kCaseItems) {
    ::SendMessageW(caseBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
  // The list is chosen from, never typed into; its field still shows a text while no item is
  // chosen.
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  if (::GetComboBoxInfo(caseBox, &parts) && parts.hwndItem != nullptr) {
    ::SendMessageW(parts.hwndItem, EM_SETREADONLY, TRUE, 0);
  }
  for (Control spinner : {Control::UpDown1, Control::UpDown2}) {
    const form::ControlState& state = logic_->State(spinner);
    ::SendMessageW(Item(spinner), UDM_SETRANGE32, state.minimum, state.maximum);
    // A press of another button reaches the spinner's handler too, without a step.
    ::SetWindowSubclass(Item(spinner), SpinnerProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  NameForAssistiveTechnology();
  // The log's context menu is the program's own, with "Undo this run".
  ::SetWindowSubclass(LogMemo(), MemoProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
  // The log holds a whole run, far beyond an edit control's default limit.
  ::SendMessageW(LogMemo(), EM_SETLIMITTEXT, 0, 0);
  // Both scroll bars, as the memo is designed; the lines wrap, so the horizontal one has
  // nothing to scroll.
  ::ShowScrollBar(LogMemo(), SB_HORZ, TRUE);
  ::EnableScrollBar(LogMemo(), SB_HORZ, ESB_DISABLE_BOTH);
}

// The controls without a caption of their own, and the attribute boxes whose captions repeat
// from one group to the other, get the names the window logic gives them (the same in every
// front end); the others keep Windows' names, their captions. The log's memo is
// left to Windows alone: screen readers read it line by line as the edit control they know.
void Forms::NameForAssistiveTechnology() {
  for (Control control : form::AllControls()) {
    const std::string_view name = form::AccessibleNameOf(control);
    if (name.empty()) continue;
    SetAccessibleName(Item(control), Wide(name));
  }
  // The field of the drop-down list has the focus while the list is used, and is asked first.
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  if (::GetComboBoxInfo(Item(Control::ComboBox1), &parts) && parts.hwndItem != nullptr) {
    SetAccessibleName(parts.hwndItem, Wide(form::AccessibleNameOf(Control::ComboBox1)));
  }
}

HFONT Forms::DesignedFont(UINT dpi, int points, bool bold, bool italic, bool underlined) const {
  LOGFONTW font = designedFont_;
  font.lfHeight = -::MulDiv(points, static_cast<int>(dpi), 72);
  font.lfWidth = 0;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = italic;
  font.lfUnderline = underlined;
  return ::CreateFontIndirectW(&font);
}

void Forms::MakeMainWindowFonts(UINT dpi) {
  const std::vector<HFONT> old = std::exchange(mainFonts_, {});
  const HFONT plain = DesignedFont(dpi, 8, false, false, false);
  const HFONT bold = DesignedFont(dpi, 8, true, false, false);
  const HFONT underlined = DesignedFont(dpi, 8, false, false, true);
  const HFONT bigItalic = DesignedFont(dpi, 12, false, true, false);
  mainFonts_ = {plain, bold, underlined, bigItalic};

  for (HWND item = ::GetWindow(form1_, GW_CHILD); item != nullptr;
       item = ::GetWindow(item, GW_HWNDNEXT)) {
    HFONT font = plain;
    switch (::GetDlgCtrlID(item)) {
      case IDC_Button2:
        font = bigItalic;
        break;
      case IDC_Button3:
      case IDC_StaticText7:
        font = bold;
        break;
      case IDC_StaticText3:
      case IDC_StaticText4:
        font = underlined;
        break;
      default:
        break;
    }
    ::SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  for (HFONT font : old) ::DeleteObject(font);
}

void Forms::MakeLogWindowFont(UINT dpi) {
  const HFONT old = std::exchange(logFont_, DesignedFont(dpi, 8, false, false, false));
  ::SendMessageW(LogMemo(), WM_SETFONT, reinterpret_cast<WPARAM>(logFont_), TRUE);
  if (old != nullptr) ::DeleteObject(old);
}

void Forms::AddTooltips() {
  tooltip_ =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, form1_, nullptr, instance_, nullptr);
  if (tooltip_ == nullptr) return;
  // Long hints wrap instead of running across the screen.
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
  for (const ControlInfo& info : kControls) {
    if (info.hint == nullptr) continue;
    // An enabled control gets the mouse itself; over a disabled one the mouse reaches the
    // window, so each hint is also a tool of the window over the control's place: the boxes
    // that start disabled say what they are for, too.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form1_;
    tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(form1_, info.id));
    tool.lpszText = const_cast<wchar_t*>(info.hint);
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.uFlags = TTF_SUBCLASS;
    tool.uId = static_cast<UINT_PTR>(info.id);
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  PlaceTooltips();
}

void Forms::PlaceTooltips() {
  if (tooltip_ == nullptr) return;
  for (const ControlInfo& info : kControls) {
    if (info.hint == nullptr) continue;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form1_;
    tool.uId = static_cast<UINT_PTR>(info.id);
    const HWND item = ::GetDlgItem(form1_, info.id);
    ::GetWindowRect(item, &tool.rect);
    ::MapWindowPoints(nullptr, form1_, reinterpret_cast<POINT*>(&tool.rect), 2);
    ::SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// --- Showing the logic's state ---

void Forms::ShowEveryState() {
  for (Control control : form::AllControls()) {
    for (Aspect aspect : {Aspect::kEnabled, Aspect::kVisible, Aspect::kTicked, Aspect::kText,
                          Aspect::kSelectedIndex, Aspect::kPosition}) {
      ShowAspect(control, aspect);
    }
  }
  TitleChanged();
  LogChanged();
  LogWindowChanged();
}

void Forms::ControlChanged(Control control, Aspect aspect) { ShowAspect(control, aspect); }

void Forms::ShowAspect(Control control, Aspect aspect) {
  const HWND item = Item(control);
  const form::ControlState& state = logic_->State(control);
  const form::Kind kind = form::KindOf(control);
  const bool wasShowing = std::exchange(showing_, true);
  switch (aspect) {
    case Aspect::kEnabled:
      // The keyboard stays with the window when its focused control goes (Apply disables
      // them all), so that Escape still reaches it during a run.
      if (!state.enabled && ::GetFocus() == item) ::SetFocus(form1_);
      ::EnableWindow(item, state.enabled);
      if (control == Control::ComboBox1) ShowCaseText();
      break;
    case Aspect::kVisible:
      ::ShowWindow(item, state.visible ? SW_SHOWNA : SW_HIDE);
      break;
    case Aspect::kTicked:
      if (kind == form::Kind::kCheckBox) {
        ::SendMessageW(item, BM_SETCHECK, state.ticked ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    case Aspect::kText:
      if (kind == form::Kind::kEdit || kind == form::Kind::kLabel) {
        const std::wstring text = Wide(state.text);
        const int length = ::GetWindowTextLengthW(item);
        std::wstring shown(static_cast<std::size_t>(length) + 1, L'\0');
        shown.resize(static_cast<std::size_t>(::GetWindowTextW(item, shown.data(), length + 1)));
        // Setting the text a field already shows would move its caret for nothing.
        if (shown != text) ::SetWindowTextW(item, text.c_str());
      }
      break;
    case Aspect::kSelectedIndex:
      if (kind == form::Kind::kComboBox) {
        ::SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(state.selectedIndex), 0);
        ShowCaseText();
      }
      break;
    case Aspect::kPosition:
      if (kind == form::Kind::kUpDown) {
        ::SendMessageW(item, UDM_SETPOS32, 0, state.position);
      }
      break;
  }
  showing_ = wasShowing;
}

void Forms::ShowCaseText() {
  // While no item is chosen, the field shows the first item's text.
  if (logic_->SelectedIndex() >= 0) return;
  ::SetWindowTextW(Item(Control::ComboBox1), Wide(form::kCaseItems[0]).c_str());
}

void Forms::TitleChanged() { ::SetWindowTextW(form1_, Wide(logic_->Title()).c_str()); }

void Forms::RunningChanged() {
  // The pointer over the main window says whether a run goes on; see WM_SETCURSOR.
  POINT at{};
  ::GetCursorPos(&at);
  const HWND under = ::WindowFromPoint(at);
  if (under == form1_ || ::IsChild(form1_, under)) {
    ::SetCursor(::LoadCursorW(nullptr, logic_->Running() ? IDC_APPSTARTING : IDC_ARROW));
  }
}

void Forms::LogChanged() { ShowLog(false); }

void Forms::LogRefreshed() { ShowLog(true); }

void Forms::ShowLog(bool keepPlace) {
  const HWND memo = LogMemo();
  const LRESULT first = keepPlace ? ::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0) : 0;
  const std::string text = logic_->LogText();
  ::SetWindowTextW(memo, ShownLog(text).c_str());
  shownLines_ = logic_->Log()->LineCount();
  shownBytes_ = text.size();
  if (first > 0) ::SendMessageW(memo, EM_LINESCROLL, 0, first);
}

// Only the new lines are added: the memo does not lay out again what it shows, and the
// reader's place and selection stay.
void Forms::LogGrew() {
  const run::ShownLog& log = *logic_->Log();
  if (shownLines_ == 0 || shownLines_ > log.LineCount()) return ShowLog(true);
  std::string added;
  for (std::size_t line = shownLines_; line < log.LineCount(); ++line) {
    added.push_back('\n');
    added += log.Line(line);
  }
  if (shownBytes_ + added.size() > kShownLogBytes) return ShowLog(true);
  std::wstring text;
  for (wchar_t unit : Wide(added)) {
    if (unit == L'\n') text.push_back(L'\r');
    text.push_back(unit);
  }
  const HWND memo = LogMemo();
  const LRESULT first = ::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
  DWORD from = 0, to = 0;
  ::SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const int end = ::GetWindowTextLengthW(memo);
  ::SendMessageW(memo, EM_SETSEL, end, end);
  ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessageW(memo, EM_SETSEL, from, to);
  const LRESULT now = ::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
  ::SendMessageW(memo, EM_LINESCROLL, 0, first - now);
  shownLines_ = log.LineCount();
  shownBytes_ += added.size();
}

void Forms::LogTitleChanged() { ::SetWindowTextW(form2_, Wide(logic_->LogTitle()).c_str()); }

// The memo's lines are the log's as long as they are shown whole (a huge log is cut short).
void Forms::LogLineSelected() {
  const std::optional<std::size_t> line = logic_->SelectedLogLine();
  if (!line || *line >= shownLines_) return;
  const HWND memo = LogMemo();
  // The memo wraps long lines: its own lines are not the log's, so the place is counted in
  // characters, each log line ended by "\r\n".
  const auto shown = static_cast<std::size_t>(::GetWindowTextLengthW(memo));
  std::size_t start = 0;
  const run::ShownLog& log = *logic_->Log();
  for (std::size_t i = 0; i < *line && start <= shown; ++i) start += Wide(log.Line(i)).size() + 2;
  const std::size_t end = start + Wide(log.Line(*line)).size();
  if (end > shown) return;  // in the part of a huge log that is not shown
  ::SendMessageW(memo, EM_SETSEL, start, end);
  ::SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

HMENU Forms::MakeLogMenu() const {
  const HMENU menu = ::CreatePopupMenu();
  DWORD from = 0, to = 0;
  ::SendMessageW(LogMemo(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                 reinterpret_cast<LPARAM>(&to));
  ::AppendMenuW(menu, MF_STRING | (from == to ? MF_GRAYED : 0), kCopyCommand, L"&Copy\tCtrl+C");
  ::AppendMenuW(menu, MF_STRING | (::GetWindowTextLengthW(LogMemo()) == 0 ? MF_GRAYED : 0),
                kSelectAllCommand, L"Select &All\tCtrl+A");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, kUndoRunCommand, L"&Undo this run\tCtrl+Z");
  return menu;
}

// At the pointer, or from the keyboard (Shift+F10, the Menu key) at the caret.
void Forms::ShowLogMenu(LPARAM at) {
  POINT place{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (at == -1) {
    ::GetCaretPos(&place);
    ::ClientToScreen(LogMemo(), &place);
  }
  const HMENU menu = MakeLogMenu();
  const int chosen =
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, place.x, place.y, 0, form2_, nullptr);
  ::DestroyMenu(menu);
  if (chosen != 0) OnLogCommand(chosen);
}

void Forms::OnLogCommand(int id) {
  switch (id) {
    case kCopyCommand:
      ::SendMessageW(LogMemo(), WM_COPY, 0, 0);
      break;
    case kSelectAllCommand:
      ::SendMessageW(LogMemo(), EM_SETSEL, 0, -1);
      break;
    case kUndoRunCommand:
      logic_->UndoLastRun();
      break;
    default:
      break;
  }
}

std::optional<Control> Forms::FocusedControl() const {
  const HWND focused = ::GetFocus();
  if (focused == nullptr || ::GetParent(focused) != form1_) return std::nullopt;
  return ControlOfId(::GetDlgCtrlID(focused));
}

// The keys the windows give a meaning of their own, before the dialogs' navigation sees them.
bool Forms::OnKey(const MSG& message) {
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  const bool other = ::GetKeyState(VK_MENU) < 0 || ::GetKeyState(VK_SHIFT) < 0;
  std::optional<form::Key> key;
  switch (message.wParam) {
    case VK_UP:
      key = form::Key::kUp;
      break;
    case VK_DOWN:
      key = form::Key::kDown;
      break;
    case VK_PRIOR:
      key = form::Key::kPageUp;
      break;
    case VK_NEXT:
      key = form::Key::kPageDown;
      break;
    case VK_F5:
      key = form::Key::kF5;
      break;
    case 'Z':
      if (control && !other) key = form::Key::kUndo;
      break;
    default:
      break;
  }
  const auto in = [&](HWND window) {
    return window != nullptr && (message.hwnd == window || ::IsChild(window, message.hwnd));
  };
  if (!control && !other && in(form2_) && message.wParam == VK_ESCAPE) {
    return logic_->UserPressesLogKey(form::Key::kEscape);
  }
  // Enter presses the focused button, whichever the dialog takes for its default.
  if (!control && !other && in(form1_) && message.wParam == VK_RETURN) {
    const std::optional<Control> focused = FocusedControl();
    if (!focused || form::KindOf(*focused) != form::Kind::kButton) return false;
    ::SendMessageW(Item(*focused), BM_CLICK, 0, 0);
    return true;
  }
  if (!key || (control && *key != form::Key::kUndo)) return false;
  if (in(form1_)) return logic_->UserPressesKey(FocusedControl(), *key);
  if (in(form2_)) {
    if (*key == form::Key::kF5) return logic_->UserPressesKey(std::nullopt, *key);
    return logic_->UserPressesLogKey(*key);
  }
  return false;
}

void Forms::LogWindowChanged() {
  if (logic_->LogWindowVisible() && !logWindowPlaced_) {
    // First shown a little below and right of the main window, so that both can be seen.
    RECT main{};
    ::GetWindowRect(form1_, &main);
    const int step = ::GetSystemMetrics(SM_CYCAPTION) * 2;
    ::SetWindowPos(form2_, nullptr, main.left + step, main.top + step, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    logWindowPlaced_ = true;
  }
  ::ShowWindow(form2_, logic_->LogWindowVisible() ? SW_SHOW : SW_HIDE);
}

void Forms::CloseMainWindow() { ::DestroyWindow(form1_); }

void Forms::FieldsCommitted() {
  for (Control control : form::AllControls()) {
    if (form::KindOf(control) == form::Kind::kEdit) {
      ::SendMessageW(Item(control), EM_EMPTYUNDOBUFFER, 0, 0);
    }
  }
}

// As the dialog's own navigation moves it, so that the default button follows.
void Forms::MoveFocus(Control control) {
  ::SendMessageW(form1_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(control)), TRUE);
}

// --- The user's actions ---

INT_PTR CALLBACK Forms::Form1Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) {
    Attach(window, l);
    return TRUE;
  }
  Forms* forms = FormsOf(window);
  if (forms == nullptr || forms->form1_ != window) return FALSE;
  return forms->OnForm1Message(message, w, l);
}

INT_PTR Forms::OnForm1Message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case ThreadRunner::kTaskMessage:
      ThreadRunner::RunTask(l);
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
      return TRUE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(*reinterpret_cast<const NMHDR*>(l), result)) return Handled(form1_, result);
      return FALSE;
    }
    case WM_CLOSE:
      if (logic_->UserClosesMainWindow()) ::DestroyWindow(form1_);
      return TRUE;
    case WM_DESTROY:
      Attach(form1_, 0);
      form1_ = nullptr;
      if (options_.quitWhenClosed) ::PostQuitMessage(0);
      return TRUE;
    case WM_SETCURSOR:
      if (logic_->Running()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return Handled(form1_, TRUE);
      }
      return FALSE;
    case WM_DPICHANGED: {
      // Moved to a screen of another scale: the layout and the fonts made here follow it.
      const RECT& suggested = *reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(form1_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      layout1_->Apply(HIWORD(w));
      MakeMainWindowFonts(HIWORD(w));
      PlaceTooltips();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void Forms::OnCommand(int id, int code, HWND item) {
  if (id == IDCANCEL && item == nullptr) {
    logic_->UserPressesKey(FocusedControl(), form::Key::kEscape);
    return;
  }
  if (showing_) return;
  const std::optional<Control> control = ControlOfId(id);
  if (!control) return;
  switch (form::KindOf(*control)) {
    case form::Kind::kButton:
      if (code == BN_CLICKED) logic_->UserClicks(*control);
      break;
    case form::Kind::kCheckBox:
      if (code == BN_CLICKED) {
        logic_->UserSetsTick(*control, ::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED);
      }
      break;
    case form::Kind::kEdit:
      if (code == EN_CHANGE) {
        const int length = ::GetWindowTextLengthW(item);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(::GetWindowTextW(item, text.data(), length + 1)));
        logic_->UserSetsText(*control, Narrow(text));
      }
      break;
    case form::Kind::kComboBox:
      if (code == CBN_SELCHANGE) {
        const auto index = static_cast<int>(::SendMessageW(item, CB_GETCURSEL, 0, 0));
        logic_->UserSelects(*control, index);
      }
      break;
    default:
      break;
  }
}

bool Forms::OnNotify(const NMHDR& header, LRESULT& result) {
  if (header.code != UDN_DELTAPOS) return false;
  const std::optional<Control> spinner = ControlOfId(static_cast<int>(header.idFrom));
  if (!spinner || form::KindOf(*spinner) != form::Kind::kUpDown) return false;
  // The logic makes the step and copies the position; the control only shows it.
  const auto& press = reinterpret_cast<const NMUPDOWN&>(header);
  logic_->UserPressesSpinner(*spinner, press.iDelta > 0   ? form::SpinnerPress::kUp
                                       : press.iDelta < 0 ? form::SpinnerPress::kDown
                                                          : form::SpinnerPress::kNoStep);
  result = TRUE;
  return true;
}

LRESULT CALLBACK Forms::SpinnerProcedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                         DWORD_PTR data) {
  if ((message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) && ::IsWindowEnabled(window)) {
    auto* forms = reinterpret_cast<Forms*>(data);
    if (const std::optional<Control> spinner = ControlOfId(::GetDlgCtrlID(window))) {
      forms->logic_->UserPressesSpinner(*spinner, form::SpinnerPress::kNoStep);
    }
  }
  return ::DefSubclassProc(window, message, w, l);
}

LRESULT CALLBACK Forms::MemoProcedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                      DWORD_PTR data) {
  if (message == WM_CONTEXTMENU) {
    reinterpret_cast<Forms*>(data)->ShowLogMenu(l);
    return 0;
  }
  return ::DefSubclassProc(window, message, w, l);
}

INT_PTR CALLBACK Forms::Form2Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) {
    Attach(window, l);
    return TRUE;
  }
  Forms* forms = FormsOf(window);
  if (forms == nullptr) return FALSE;
  switch (message) {
    case WM_CLOSE:
      // Closing the log window only hides it; its lines stay until the next run.
      forms->logic_->UserClosesLogWindow();
      return TRUE;
    case WM_COMMAND:
      // Escape closes the log window, as closing it does; Enter does nothing here.
      if (LOWORD(w) == IDCANCEL && l == 0) forms->logic_->UserPressesLogKey(form::Key::kEscape);
      if (l == 0 && HIWORD(w) == 0) forms->OnLogCommand(LOWORD(w));
      return TRUE;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(window, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      forms->layout2_->Apply(HIWORD(w));
      forms->MakeLogWindowFont(HIWORD(w));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace quindova::win32ui
