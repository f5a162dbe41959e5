// The real Windows windows, made from their templates and driven by the messages that a
// user's actions produce: clicks on enabled buttons and boxes, typed text, presses on the
// spinners' arrows, a choice in the list. After every action the controls must show what the
// window logic holds. Under Wine they run without a display (its null graphics driver).

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "form/tests/FormFixture.h"
#include "testsupport/HeldFileServices.h"
#include "testsupport/TempTree.h"
#include "ui/win32/CommandLine.h"
#include "ui/win32/Forms.h"
#include "ui/win32/Resources.h"
#include "ui/win32/Text.h"
#include "ui/win32/tests/WindowActions.h"

namespace quindova::win32ui {
namespace {

using enum form::Control;
using form::Control;

using form::testing::ScriptedDialogs;
using testing::HasStyle;
using testing::PumpUntil;
using testing::TextOf;

class Win32FormsTest : public ::testing::Test {
 public:
  Win32FormsTest() : forms(::GetModuleHandleW(nullptr), {&dialogs, nullptr, false}) {
    forms.Show();
  }

  HWND Item(Control control) const { return forms.Item(control); }
  HWND ItemById(int id) const { return ::GetDlgItem(forms.Form1(), id); }

  // --- What a user does, as the messages it produces.

  void Click(Control control) { testing::Click(forms, control); }
  void Type(Control edit, const std::string& text) { testing::Type(forms, edit, text); }
  void Press(Control spinner, bool up) { testing::Press(forms, spinner, up); }
  void RightPress(Control spinner) { testing::RightPress(forms, spinner); }
  void Choose(int index) { testing::Choose(forms, ComboBox1, index); }

  // --- What the window shows.

  // The names of the controls whose shown state differs from the logic's, with what differs.
  std::vector<std::string> Disagreeing() {
    std::vector<std::string> found;
    form::Form1Logic& logic = forms.Logic();
    for (Control control : form::AllControls()) {
      const form::ControlState& state = logic.State(control);
      const HWND item = Item(control);
      const std::string name(form::NameOf(control));
      if ((::IsWindowEnabled(item) != FALSE) != state.enabled) found.push_back(name + " enabled");
      if (HasStyle(item, WS_VISIBLE) != state.visible) found.push_back(name + " visible");
      switch (form::KindOf(control)) {
        case form::Kind::kCheckBox:
          if ((::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED) != state.ticked) {
            found.push_back(name + " tick");
          }
          break;
        case form::Kind::kEdit:
        case form::Kind::kLabel:
          if (TextOf(item) != Wide(state.text)) found.push_back(name + " text");
          break;
        case form::Kind::kComboBox: {
          if (::SendMessageW(item, CB_GETCURSEL, 0, 0) != state.selectedIndex) {
            found.push_back(name + " index");
          }
          const std::size_t shownItem = state.selectedIndex < 0 ? 0 : state.selectedIndex;
          if (TextOf(item) != Wide(form::kCaseItems.at(shownItem))) found.push_back(name + " text");
          break;
        }
        case form::Kind::kUpDown:
          if (::SendMessageW(item, UDM_GETPOS32, 0, 0) != state.position) {
            found.push_back(name + " position");
          }
          break;
        case form::Kind::kButton:
          break;
      }
    }
    if (TextOf(forms.Form1()) != Wide(logic.Title())) found.emplace_back("title");
    if (HasStyle(forms.Form2(), WS_VISIBLE) != logic.LogWindowVisible()) {
      found.emplace_back("log window");
    }
    std::wstring log;
    for (wchar_t unit : Wide(logic.LogText())) {
      if (unit == L'\n') log.push_back(L'\r');
      log.push_back(unit);
    }
    if (TextOf(forms.LogMemo()) != log) found.emplace_back("log");
    return found;
  }

  ScriptedDialogs dialogs;
  Forms forms;
};

// --- The windows as laid out ---

struct Placed {
  int id;
  int left, top, width, height;  // designed pixels at 96 dpi
  const wchar_t* caption;        // none where the text is the logic's
  bool tabStop;
};

// Every control of the main window in tab order, where it stands and what it reads.
const std::vector<Placed> kMainWindow = {
    {IDC_StaticText1, 5, 14, 25, 17, L"Files", false},
    {IDC_Edit1, 30, 5, 150, 21, nullptr, true},
    {IDC_Button1, 190, 5, 70, 20, L"Browse", true},
    {IDC_Button2, 265, 5, 30, 20, L"*.*", true},
    {IDC_Button3, 300, 5, 60, 20, L"Apply", true},
    {IDC_CheckBox10, 5, 40, 100, 17, L"Modify attributes", true},
    {IDC_StaticText4, 5, 60, 50, 17, L"Accepted", false},
    {IDC_CheckBox1, 5, 80, 60, 17, L"Hidden", true},
    {IDC_CheckBox2, 5, 100, 60, 17, L"System", true},
    {IDC_CheckBox3, 5, 120, 70, 17, L"Read only", true},
    {IDC_CheckBox4, 5, 140, 60, 17, L"Archive", true},
    {IDC_CheckBox9, 5, 160, 50, 17, L"Any", true},
    {IDC_StaticText3, 80, 60, 40, 17, L"Desired", false},
    {IDC_CheckBox5, 80, 80, 60, 17, L"Hidden", true},
    {IDC_CheckBox6, 80, 100, 60, 17, L"System", true},
    {IDC_CheckBox7, 80, 120, 70, 17, L"Read only", true},
    {IDC_CheckBox8, 80, 140, 60, 17, L"Archive", true},
    {IDC_CheckBox12, 160, 40, 90, 17, L"Modify name", true},
    {IDC_CheckBox13, 160, 65, 70, 17, L"Add prefix", true},
    {IDC_Edit2, 240, 60, 120, 21, nullptr, true},
    {IDC_CheckBox14, 160, 85, 70, 17, L"Add suffix", true},
    {IDC_Edit3, 240, 80, 120, 21, nullptr, true},
    {IDC_CheckBox15, 160, 105, 70, 17, L"Add postfix", true},
    {IDC_Edit4, 240, 100, 120, 21, nullptr, true},
    {IDC_CheckBox16, 160, 130, 97, 17, L"Remove postfix", true},
    {IDC_ComboBox1, 160, 150, 200, 21, nullptr, true},
    {IDC_CheckBox17, 160, 185, 55, 17, L"Cut first", true},
    {IDC_Edit5, 220, 180, 43, 21, nullptr, true},
    {IDC_UpDown1, 264, 180, 14, 20, nullptr, false},
    {IDC_StaticText2, 280, 185, 30, 17, L"chars", false},
    {IDC_CheckBox19, 160, 210, 55, 17, L"Cut last", true},
    {IDC_Edit7, 220, 205, 43, 21, nullptr, true},
    {IDC_StaticText5, 98, 230, 39, 17, L"v1.93", false},
    {IDC_UpDown2, 264, 205, 14, 20, nullptr, false},
    {IDC_StaticText10, 280, 208, 30, 17, L"chars", false},
    {IDC_Button4, 5, 205, 65, 20, L"Load profile", true},
    {IDC_Button5, 80, 205, 65, 20, L"Save profile", true},
    {IDC_StaticText6, 8, 232, 4, 4, nullptr, false},
    {IDC_CheckBox11, 248, 32, 129, 17, L"modify date and time", true},
    {IDC_Memo1, 312, 184, 33, 17, L"", false},
    {IDC_StaticText7, 5, 230, 52, 17, L"Quindova", false},
    {IDC_StaticText8, 138, 230, 101, 17, L"by Dorvenk software", false},
    {IDC_StaticText9, 60, 230, 38, 17, L"version", false},
    {IDC_Edit6, 280, 168, 81, 21, nullptr, true},
    {IDC_CheckBox18, 272, 136, 105, 17, L"remove from name", true},
};

// The rectangle of `item` in its window's client area, in pixels at 96 dpi.
RECT PlaceOf(HWND item, HWND window) {
  RECT place{};
  ::GetWindowRect(item, &place);
  ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  const int dpi = static_cast<int>(::GetDpiForWindow(window));
  for (LONG* edge : {&place.left, &place.top, &place.right, &place.bottom}) {
    *edge = ::MulDiv(*edge, 96, dpi);
  }
  return place;
}

TEST_F(Win32FormsTest, EveryControlStandsWhereTheDesignPutsItInTabOrder) {
  RECT client{};
  ::GetClientRect(forms.Form1(), &client);
  const int dpi = static_cast<int>(::GetDpiForWindow(forms.Form1()));
  // Dialog units come to whole pixels only to within one pixel.
  EXPECT_NEAR(::MulDiv(client.right, 96, dpi), 367, 1);
  EXPECT_NEAR(::MulDiv(client.bottom, 96, dpi), 244, 1);

  HWND previous = nullptr;
  for (const Placed& control : kMainWindow) {
    SCOPED_TRACE("control " + std::to_string(control.id));
    const HWND item = ItemById(control.id);
    ASSERT_NE(item, nullptr);
    // Children stand in tab order: each follows the one before it.
    EXPECT_EQ(::GetWindow(item, GW_HWNDPREV), previous);
    previous = item;

    const RECT place = PlaceOf(item, forms.Form1());
    EXPECT_NEAR(place.left, control.left, 1);
    EXPECT_NEAR(place.top, control.top, 1);
    // Wine widens an up-down control to the width of a scroll bar; Windows keeps the width
    // it is given.
    const bool isSpinner = control.id == IDC_UpDown1 || control.id == IDC_UpDown2;
    if (!isSpinner || !testsupport::RunningUnderWine()) {
      EXPECT_NEAR(place.right - place.left, control.width, 1);
    }
    // A closed drop-down list is as high as its font makes it.
    if (control.id != IDC_ComboBox1) {
      EXPECT_NEAR(place.bottom - place.top, control.height, 1);
    }
    if (control.caption != nullptr) {
      EXPECT_EQ(TextOf(item), control.caption);
    }
    EXPECT_EQ(HasStyle(item, WS_TABSTOP), control.tabStop);
  }
  EXPECT_EQ(::GetWindow(previous, GW_HWNDNEXT), nullptr) << "a control that the design lacks";

  ::GetClientRect(forms.Form2(), &client);
  EXPECT_NEAR(::MulDiv(client.right, 96, dpi), 345, 1);
  EXPECT_NEAR(::MulDiv(client.bottom, 96, dpi), 286, 1);
  const RECT memo = PlaceOf(forms.LogMemo(), forms.Form2());
  EXPECT_NEAR(memo.left, 8, 1);
  EXPECT_NEAR(memo.top, 8, 1);
  EXPECT_NEAR(memo.right - memo.left, 329, 1);
  EXPECT_NEAR(memo.bottom - memo.top, 265, 1);
}

TEST_F(Win32FormsTest, TheWindowsStartAsTheLogicDoes) {
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
  EXPECT_EQ(TextOf(forms.Form1()), L"Quindova");
  EXPECT_EQ(TextOf(forms.Form2()), L"Quindova");
  EXPECT_FALSE(HasStyle(forms.Form2(), WS_VISIBLE));
  for (int hidden : {IDC_CheckBox11, IDC_Memo1, IDC_Edit6, IDC_CheckBox18}) {
    EXPECT_FALSE(HasStyle(ItemById(hidden), WS_VISIBLE)) << hidden;
  }
  // The list shows its first item although none is chosen.
  EXPECT_EQ(::SendMessageW(Item(ComboBox1), CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(::SendMessageW(Item(ComboBox1), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(TextOf(Item(ComboBox1)), L"no case changes in file name");
  for (Control spinner : {UpDown1, UpDown2}) {
    int minimum = -1, maximum = -1;
    ::SendMessageW(Item(spinner), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum),
                   reinterpret_cast<LPARAM>(&maximum));
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 256);
  }
  for (Control count : {Edit5, Edit7}) EXPECT_TRUE(HasStyle(Item(count), ES_READONLY));
  const HWND memo = forms.LogMemo();
  EXPECT_TRUE(HasStyle(memo, ES_MULTILINE | ES_READONLY | WS_VSCROLL));
  // Long lines wrap: the memo never scrolls sideways to follow them.
  EXPECT_FALSE(HasStyle(memo, ES_AUTOHSCROLL));
}

// Explorer's "Rename with Quindova…" starts the program on a folder, quoted ("%1", "%V"):
// the window opens with every file of that folder as the pattern, as if typed.
TEST_F(Win32FormsTest, AFolderOnTheCommandLineBecomesThePattern) {
  testsupport::TempTree tree;
  const std::wstring odd = Wide(tree.createDir("odd [1] name; & x"));
  const struct {
    std::wstring commandLine;
    std::wstring argument;
  } rows[] = {
      {L"\"C:\\Program files\\quindova.exe\" \"" + odd + L"\"", odd},
      {L"quindova.exe \"C:\\\"", L"C:\\"},  // a drive's root as Explorer quotes it
      {L"quindova.exe", L""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(StartArgument(row.commandLine.c_str()), row.argument) << Narrow(row.commandLine);
  }

  forms.Logic().StartWith(Narrow(StartArgument((L"quindova.exe \"" + odd + L"\"").c_str())));
  EXPECT_EQ(TextOf(Item(Edit1)), odd + L"\\*.*");
  EXPECT_TRUE(::IsWindowEnabled(Item(Button3)));
  EXPECT_TRUE(dialogs.failures.empty());
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
}

// --- What assistive technology finds ---

// A control's client object as a screen reader gets it: through the message to the window.
class ClientObject {
 public:
  explicit ClientObject(HWND window) {
    found_ = ::AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object_));
  }
  ClientObject(const ClientObject&) = delete;
  ClientObject& operator=(const ClientObject&) = delete;
  ~ClientObject() {
    if (object_ != nullptr) object_->Release();
  }

  bool Found() const { return SUCCEEDED(found_) && object_ != nullptr; }
  std::wstring Name() const { return Text(&IAccessible::get_accName); }
  std::wstring Value() const { return Text(&IAccessible::get_accValue); }
  long Role() const { return Number(&IAccessible::get_accRole); }
  long State() const { return Number(&IAccessible::get_accState); }

 private:
  static VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
  }
  std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) const {
    BSTR text = nullptr;
    if (FAILED((object_->*get)(Self(), &text)) || text == nullptr) return L"(none)";
    std::wstring copy(text, ::SysStringLen(text));
    ::SysFreeString(text);
    return copy;
  }
  long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) const {
    VARIANT number{};
    if (FAILED((object_->*get)(Self(), &number)) || number.vt != VT_I4) return -1;
    return number.lVal;
  }

  IAccessible* object_ = nullptr;
  HRESULT found_ = E_FAIL;
};

HWND FieldOfList(HWND list) {
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  return ::GetComboBoxInfo(list, &parts) ? parts.hwndItem : nullptr;
}

// The controls without a caption carry the window logic's names, the others their captions;
// each keeps the role, states and value that Windows' standard object gives its kind.
TEST_F(Win32FormsTest, EveryFieldListAndSpinnerHasANameAndItsStandardRole) {
  const struct {
    const char* what;
    HWND control;
    const wchar_t* name;
    long role;
  } rows[] = {
      {"Edit1", Item(Edit1), L"File or group of files to process", ROLE_SYSTEM_TEXT},
      {"Edit2", Item(Edit2), L"Prefix to include", ROLE_SYSTEM_TEXT},
      {"Edit3", Item(Edit3), L"Suffix to include", ROLE_SYSTEM_TEXT},
      {"Edit4", Item(Edit4), L"Postfix to include", ROLE_SYSTEM_TEXT},
      {"Edit5", Item(Edit5), L"Cut first", ROLE_SYSTEM_TEXT},
      {"Edit6", Item(Edit6), L"remove from name", ROLE_SYSTEM_TEXT},
      {"Edit7", Item(Edit7), L"Cut last", ROLE_SYSTEM_TEXT},
      {"ComboBox1", Item(ComboBox1), L"Select file name modification", ROLE_SYSTEM_COMBOBOX},
      {"ComboBox1's field", FieldOfList(Item(ComboBox1)), L"Select file name modification",
       ROLE_SYSTEM_TEXT},
      {"UpDown1", Item(UpDown1), L"Cut first", ROLE_SYSTEM_SPINBUTTON},
      {"UpDown2", Item(UpDown2), L"Cut last", ROLE_SYSTEM_SPINBUTTON},
      {"Button1", Item(Button1), L"Browse", ROLE_SYSTEM_PUSHBUTTON},
      {"CheckBox10", Item(CheckBox10), L"Modify attributes", ROLE_SYSTEM_CHECKBUTTON},
      // The attribute boxes' captions repeat from Accepted to Desired; their names do not.
      {"CheckBox1", Item(CheckBox1), L"Accepted: hidden", ROLE_SYSTEM_CHECKBUTTON},
      {"CheckBox5", Item(CheckBox5), L"Desired: hidden", ROLE_SYSTEM_CHECKBUTTON},
      {"CheckBox4", Item(CheckBox4), L"Accepted: archive", ROLE_SYSTEM_CHECKBUTTON},
      {"CheckBox8", Item(CheckBox8), L"Desired: archive", ROLE_SYSTEM_CHECKBUTTON},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ClientObject object(row.control);
    ASSERT_TRUE(object.Found());
    EXPECT_EQ(object.Name(), row.name);
    // Wine's standard objects know the role of an edit control only; every other kind is a
    // plain client area there (ROLE_SYSTEM_CLIENT), where Windows gives the kind's role.
    if (row.role == ROLE_SYSTEM_TEXT || !testsupport::RunningUnderWine()) {
      EXPECT_EQ(object.Role(), row.role);
    }
  }

  // No two check boxes that a user can see are heard by the same name.
  std::set<std::wstring> boxNames;
  for (Control control : form::AllControls()) {
    if (form::KindOf(control) != form::Kind::kCheckBox || !forms.Logic().Visible(control)) continue;
    EXPECT_TRUE(boxNames.insert(ClientObject(Item(control)).Name()).second)
        << form::NameOf(control);
  }

  // The states and the value are the standard object's: a count is read only, and disabled
  // until its box is ticked; the list's field reads the shown item.
  const ClientObject count(Item(Edit5));
  EXPECT_EQ(count.State() & (STATE_SYSTEM_READONLY | STATE_SYSTEM_UNAVAILABLE),
            STATE_SYSTEM_READONLY | STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(count.Value(), L"0");
  EXPECT_EQ(ClientObject(FieldOfList(Item(ComboBox1))).Value(), L"no case changes in file name");
  // The log's memo is Windows' own read-only text.
  const ClientObject memo(forms.LogMemo());
  EXPECT_EQ(memo.Role(), ROLE_SYSTEM_TEXT);
  EXPECT_NE(memo.State() & STATE_SYSTEM_READONLY, 0);

  // Named again, a control answers with the new name only.
  SetAccessibleName(Item(Edit1), L"Pattern");
  EXPECT_EQ(ClientObject(Item(Edit1)).Name(), L"Pattern");

  // An object a client holds keeps its name after its control is gone.
  const ClientObject held(Item(Edit6));
  ASSERT_TRUE(::DestroyWindow(Item(Edit6)));
  EXPECT_EQ(held.Name(), L"remove from name");
}

// --- A table of user actions ---

struct Step {
  const char* what;
  std::function<void(Win32FormsTest&)> act;
  std::function<void(const form::Form1Logic&)> expect;  // what the action must have done
};

TEST_F(Win32FormsTest, EachUserActionShowsWhatTheLogicHolds) {
  const std::vector<Step> steps = {
      {"type a pattern", [](auto& t) { t.Type(Edit1, "C:\\photos\\img01.jpg"); },
       [](auto& logic) { EXPECT_TRUE(logic.Enabled(Button3)); }},
      {"press *.*", [](auto& t) { t.Click(Button2); },
       [](auto& logic) { EXPECT_EQ(logic.Text(Edit1), "C:\\photos\\*.*"); }},
      {"empty the pattern", [](auto& t) { t.Type(Edit1, ""); },
       [](auto& logic) { EXPECT_FALSE(logic.Enabled(Button3)); }},
      {"tick Modify attributes", [](auto& t) { t.Click(CheckBox10); },
       [](auto& logic) { EXPECT_TRUE(logic.Enabled(CheckBox1)); }},
      {"tick Hidden", [](auto& t) { t.Click(CheckBox1); },
       [](auto& logic) { EXPECT_TRUE(logic.Ticked(CheckBox1)); }},
      {"untick Modify attributes", [](auto& t) { t.Click(CheckBox10); },
       [](auto& logic) {
         EXPECT_FALSE(logic.Enabled(CheckBox1));
         EXPECT_TRUE(logic.Ticked(CheckBox1));
       }},
      {"tick Modify name", [](auto& t) { t.Click(CheckBox12); },
       [](auto& logic) {
         EXPECT_TRUE(logic.Enabled(ComboBox1));
         EXPECT_FALSE(logic.Enabled(Edit5));
       }},
      {"type a prefix", [](auto& t) { t.Type(Edit2, "x_\xC3\xA9"); },
       [](auto& logic) { EXPECT_EQ(logic.Text(Edit2), "x_\xC3\xA9"); }},
      {"tick Cut first", [](auto& t) { t.Click(CheckBox17); },
       [](auto& logic) { EXPECT_TRUE(logic.Enabled(UpDown1)); }},
      {"press up three times",
       [](auto& t) {
         for (int i = 0; i < 3; ++i) t.Press(UpDown1, true);
       },
       [](auto& logic) { EXPECT_EQ(logic.Text(Edit5), "3"); }},
      {"press down", [](auto& t) { t.Press(UpDown1, false); },
       [](auto& logic) { EXPECT_EQ(logic.Position(UpDown1), 2); }},
      {"press down at 0 stays at 0",
       [](auto& t) {
         for (int i = 0; i < 3; ++i) t.Press(UpDown1, false);
       },
       [](auto& logic) { EXPECT_EQ(logic.Text(Edit5), "0"); }},
      {"choose upper case", [](auto& t) { t.Choose(1); },
       [](auto& logic) { EXPECT_EQ(logic.SelectedIndex(), 1); }},
      {"untick Modify name", [](auto& t) { t.Click(CheckBox12); },
       [](auto& logic) {
         EXPECT_FALSE(logic.Enabled(UpDown1));
         EXPECT_FALSE(logic.Enabled(ComboBox1));
         EXPECT_EQ(logic.SelectedIndex(), 1);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(*this);
    step.expect(forms.Logic());
    EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
  }
}

TEST_F(Win32FormsTest, APressOfAnotherButtonCopiesThePositionWithoutAStep) {
  testsupport::TempTree tree;
  // A profile gives the count field a text that the spinner's position does not match.
  const std::string profile = tree.createFile(
      "cut.profile", std::string(15, '\0') + '\1' + std::string(2, '\0') +
                         std::string("\0\0\0\0", 4) + "7" + std::string("\0\0", 2) + "0" + '\0');
  dialogs.answers.push_back(profile);
  Click(Button4);
  ASSERT_EQ(forms.Logic().Text(Edit5), "7");
  ASSERT_TRUE(::IsWindowEnabled(Item(UpDown1)));
  RightPress(UpDown1);
  EXPECT_EQ(forms.Logic().Text(Edit5), "0");
  Press(UpDown1, true);
  EXPECT_EQ(forms.Logic().Text(Edit5), "1");
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
}

TEST_F(Win32FormsTest, ProfilesSaveAndLoadThroughTheWindow) {
  testsupport::TempTree tree;
  const std::string path = tree / "job.profile";
  Type(Edit1, tree.path() + "*.txt");
  Click(CheckBox12);
  Click(CheckBox19);
  Type(Edit2, "pre_");
  dialogs.answers.push_back(path);
  Click(Button5);
  EXPECT_EQ(dialogs.asked.back().mode, form::FileDialog::Mode::kSave);
  EXPECT_EQ(dialogs.asked.back().filterMask, "*.profile");
  ASSERT_NE(tree.contents("job.profile"), testsupport::kUnreadable);

  Click(CheckBox12);
  Type(Edit1, "");
  dialogs.answers.push_back(path);
  Click(Button4);
  EXPECT_TRUE(forms.Logic().Ticked(CheckBox12));
  EXPECT_TRUE(::IsWindowEnabled(Item(Edit7)));
  EXPECT_EQ(TextOf(Item(Edit1)), Wide(tree.path() + "*.txt"));
  EXPECT_TRUE(::IsWindowEnabled(Item(Button3)));
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});

  // A file that is no profile changes nothing and says so.
  dialogs.answers.push_back(tree.createFile("short.profile", "\1\1"));
  Click(Button4);
  EXPECT_EQ(dialogs.failures.size(), 1u);
  EXPECT_TRUE(forms.Logic().Ticked(CheckBox12));
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
}

TEST_F(Win32FormsTest, ApplyRunsOnARealTreeAndShowsItsLog) {
  testsupport::TempTree tree;
  tree.createFile("a.txt", "first");
  tree.createFile("b.txt");
  tree.createFile("notes.md");
  Type(Edit1, tree.path() + "*.txt");
  Click(CheckBox12);
  Click(CheckBox13);
  Type(Edit2, "x_");
  Click(Button3);
  ASSERT_TRUE(PumpUntil([&] { return !forms.Logic().Running(); })) << "the run did not end";

  EXPECT_EQ(tree.names(), (std::set<std::string>{"notes.md", "x_a.txt", "x_b.txt"}));
  EXPECT_EQ(tree.contents("x_a.txt"), "first");
  EXPECT_TRUE(HasStyle(forms.Form2(), WS_VISIBLE));
  const std::wstring log = TextOf(forms.LogMemo());
  EXPECT_NE(log.find(L"renamed to x_a.txt\r\n"), std::wstring::npos) << Narrow(log);
  EXPECT_NE(log.find(L"renamed to x_b.txt"), std::wstring::npos) << Narrow(log);
  // Assistive technology reads the log as the memo shows it.
  EXPECT_EQ(ClientObject(forms.LogMemo()).Value(), log);
  EXPECT_EQ(TextOf(forms.Form1()), L"Quindova");
  // The restore table, not the click rules: the name fields are back whatever their boxes.
  EXPECT_TRUE(::IsWindowEnabled(Item(Edit5)));
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});

  // Closing the log window only hides it; the next run shows it again with its own lines.
  ::SendMessageW(forms.Form2(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(forms.Form2()));
  EXPECT_FALSE(HasStyle(forms.Form2(), WS_VISIBLE));
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
  Type(Edit1, tree.path() + "*.md");
  Click(Button3);
  ASSERT_TRUE(PumpUntil([&] { return !forms.Logic().Running(); })) << "the run did not end";
  EXPECT_TRUE(HasStyle(forms.Form2(), WS_VISIBLE));
  EXPECT_EQ(TextOf(forms.LogMemo()).find(L"x_a.txt"), std::wstring::npos);
  EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
}

struct StopCase {
  const char* what;
  bool byClosing;  // else by Escape
  bool answer;
  std::size_t renamed;  // of the five files
};

// A run held before its second rename: what the user does meanwhile reaches the logic.
TEST_F(Win32FormsTest, EscapeOrClosingDuringARunAsksAndStopsIt) {
  const std::vector<StopCase> cases = {
      {"Escape, No: the run goes on to its end", false, false, 5},
      {"Escape, Yes: stops after the held entry", false, true, 2},
      {"closing, Yes: stops after the held entry, then closes", true, true, 2},
  };
  for (const StopCase& stop : cases) {
    SCOPED_TRACE(stop.what);
    testsupport::HeldFileServices gate;  // holds the run before its second rename
    gate.HoldRename(2);
    dialogs.questions.clear();
    testsupport::TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) tree.createFile(name);
    // Each case in fresh windows, on a gate of its own.
    Forms windows(::GetModuleHandleW(nullptr), {&dialogs, &gate, false});
    // Whatever fails, the held run goes on before the windows wait for it to end.
    struct OpenOnExit {
      testsupport::HeldFileServices& gate;
      ~OpenOnExit() { gate.Open(); }
    } openOnExit{gate};
    windows.Show();
    const auto click = [&](Control control) {
      ASSERT_TRUE(::IsWindowEnabled(windows.Item(control)));
      ::SendMessageW(windows.Item(control), BM_CLICK, 0, 0);
    };
    ::SetWindowTextW(windows.Item(Edit1), Wide(tree.path() + "*.txt").c_str());
    ::SendMessageW(windows.Form1(), WM_COMMAND, MAKEWPARAM(IDC_Edit1, EN_CHANGE),
                   reinterpret_cast<LPARAM>(windows.Item(Edit1)));
    click(CheckBox12);
    click(CheckBox13);
    ::SetWindowTextW(windows.Item(Edit2), L"x_");
    ::SendMessageW(windows.Form1(), WM_COMMAND, MAKEWPARAM(IDC_Edit2, EN_CHANGE),
                   reinterpret_cast<LPARAM>(windows.Item(Edit2)));
    ::SetFocus(windows.Item(Button3));
    click(Button3);

    gate.WaitUntilHeld();
    EXPECT_TRUE(windows.Logic().Running());
    EXPECT_FALSE(::IsWindowEnabled(windows.Item(Button3)));
    EXPECT_FALSE(::IsWindowEnabled(windows.Item(CheckBox12)));
    dialogs.yesNo.push_back(stop.answer);
    if (stop.byClosing) {
      ::SendMessageW(windows.Form1(), WM_CLOSE, 0, 0);
    } else {
      // The key goes where the keyboard is, through the message loop's dialog navigation.
      MSG key{};
      key.hwnd = ::GetFocus() ? ::GetFocus() : windows.Form1();
      key.message = WM_KEYDOWN;
      key.wParam = VK_ESCAPE;
      EXPECT_TRUE(windows.TranslateDialogMessage(key));
    }
    EXPECT_EQ(dialogs.questions.size(), 1u);
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !windows.Logic().Running(); }));

    std::size_t renamed = 0;
    for (const std::string& name : tree.names()) renamed += name.starts_with("x_") ? 1 : 0;
    EXPECT_EQ(renamed, stop.renamed);
    if (stop.byClosing && stop.answer) {
      EXPECT_EQ(windows.Form1(), nullptr);
    } else {
      EXPECT_TRUE(HasStyle(windows.Form2(), WS_VISIBLE));
      EXPECT_TRUE(::IsWindowEnabled(windows.Item(Button3)));
    }
  }
}

// What the open question showed, seen from a timer that runs in its modal loop.
struct QuestionSeen {
  const Forms* windows = nullptr;
  testsupport::HeldFileServices* gate = nullptr;
  HWND box = nullptr;
  HWND owner = nullptr;
  int defaultButton = 0;
  int ticks = 0;
};
QuestionSeen* seen = nullptr;

BOOL CALLBACK FindQuestion(HWND window, LPARAM) {
  wchar_t kind[16] = {};
  ::GetClassNameW(window, kind, 16);
  if (std::wstring(kind) != L"#32770" || window == seen->windows->Form1() ||
      window == seen->windows->Form2()) {
    return TRUE;
  }
  seen->box = window;
  seen->owner = ::GetWindow(window, GW_OWNER);
  // The button drawn as the default, which Enter presses.
  for (int button : {IDYES, IDNO}) {
    const LONG style = ::GetWindowLongW(::GetDlgItem(window, button), GWL_STYLE);
    if ((style & 0x0F) == BS_DEFPUSHBUTTON) seen->defaultButton = button;
  }
  return FALSE;
}

void CALLBACK WatchQuestion(HWND, UINT, UINT_PTR, DWORD) {
  if (seen == nullptr) return;
  ++seen->ticks;
  if (seen->box == nullptr) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindQuestion, 0);
    // Seen: the run goes on to its end while the question is open.
    if (seen->box != nullptr) seen->gate->Open();
  } else if (seen->ticks > 500 && ::IsWindow(seen->box)) {
    // A guard, not a wait: a question that never closes itself would hold the test forever.
    ::PostMessageW(seen->box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  }
}

// Windows' own question: No is its default, it is owned by the main window, and when the run
// it asks about ends first it closes itself; the close the user asked for then goes ahead.
TEST_F(Win32FormsTest, TheStopQuestionDefaultsToNoAndClosesItselfWhenTheRunEndsFirst) {
  testsupport::HeldFileServices gate;
  gate.HoldRename(3);  // the last: the run has no further point to pause at
  testsupport::TempTree tree;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) tree.createFile(name);
  Forms windows(::GetModuleHandleW(nullptr), {nullptr, &gate, false});
  struct OpenOnExit {
    testsupport::HeldFileServices& gate;
    ~OpenOnExit() {
      gate.Open();
      seen = nullptr;
    }
  } openOnExit{gate};
  windows.Show();
  testing::Type(windows, Edit1, tree.path() + "*.txt");
  testing::Click(windows, CheckBox12);
  testing::Click(windows, CheckBox13);
  testing::Type(windows, Edit2, "x_");
  testing::Click(windows, Button3);
  gate.WaitUntilHeld();
  const HWND main = windows.Form1();

  QuestionSeen question{&windows, &gate};
  seen = &question;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, WatchQuestion);
  ::SendMessageW(main, WM_CLOSE, 0, 0);
  ::KillTimer(nullptr, timer);

  EXPECT_NE(question.box, nullptr) << "no question was asked";
  EXPECT_EQ(question.defaultButton, IDNO);
  EXPECT_EQ(question.owner, main);
  EXPECT_FALSE(::IsWindow(question.box));
  EXPECT_EQ(windows.Form1(), nullptr);  // closed, as asked, once the run was over
  EXPECT_EQ(tree.names(), (std::set<std::string>{"x_a.txt", "x_b.txt", "x_c.txt"}));
}

enum class WhilePaused { kNo, kYes, kClose };

// What a timer in the question's modal loop saw, and what it did as the user, while the run
// was paused.
struct PauseWatch {
  Forms* windows = nullptr;
  testsupport::HeldFileServices* gate = nullptr;
  const testsupport::TempTree* tree = nullptr;
  WhilePaused action = WhilePaused::kNo;
  HWND box = nullptr;
  int ticks = 0;
  int pausedAt = 0;  // the tick at which the run was seen paused; 0 before
  std::size_t renamedWhilePaused = 0;
  std::size_t renamedLater = 0;
  std::wstring titleWhilePaused{};
  std::wstring titleLater{};
  bool acted = false;
};
PauseWatch* watch = nullptr;

std::size_t Prefixed(const testsupport::TempTree& tree) {
  std::size_t renamed = 0;
  for (const std::string& name : tree.names()) renamed += name.starts_with("x_") ? 1 : 0;
  return renamed;
}

BOOL CALLBACK FindPauseQuestion(HWND window, LPARAM) {
  wchar_t kind[16] = {};
  ::GetClassNameW(window, kind, 16);
  if (std::wstring(kind) != L"#32770" || window == watch->windows->Form1() ||
      window == watch->windows->Form2()) {
    return TRUE;
  }
  watch->box = window;
  return FALSE;
}

void CALLBACK WatchPause(HWND, UINT, UINT_PTR, DWORD) {
  if (watch == nullptr || watch->acted) return;
  PauseWatch& w = *watch;
  ++w.ticks;
  if (w.box == nullptr) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindPauseQuestion, 0);
    // Seen: the run goes on to its pause.
    if (w.box != nullptr) w.gate->Open();
    return;
  }
  if (w.pausedAt == 0) {
    if (w.windows->Logic().RunPaused()) {
      w.pausedAt = w.ticks;
      w.renamedWhilePaused = Prefixed(*w.tree);
      w.titleWhilePaused = TextOf(w.windows->Form1());
    } else if (w.ticks > 1000) {
      // A guard, not a wait: a run that never pauses would hold the test forever.
      w.acted = true;
      ::PostMessageW(w.box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    }
    return;
  }
  // Only a sanity check, some ticks later: the run waits on the answer, not on time.
  if (w.ticks < w.pausedAt + 5) return;
  w.renamedLater = Prefixed(*w.tree);
  w.titleLater = TextOf(w.windows->Form1());
  w.acted = true;
  switch (w.action) {
    case WhilePaused::kNo:
      ::PostMessageW(w.box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
      break;
    case WhilePaused::kYes:
      ::PostMessageW(w.box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
      break;
    case WhilePaused::kClose:
      ::SendMessageW(w.windows->Form1(), WM_CLOSE, 0, 0);
      break;
  }
}

// Escape pauses the run while Windows' question is open: no further file is renamed and the
// title stands still. No resumes it; Yes stops it where it waits, and so does closing the
// main window, which closes once the run has ended.
TEST_F(Win32FormsTest, EscapePausesTheRunWhileTheQuestionIsOpen) {
  struct PauseCase {
    const char* what;
    WhilePaused action;
    std::size_t renamed;  // of the five files, at the end
  };
  for (const PauseCase& c :
       {PauseCase{"No", WhilePaused::kNo, 5}, PauseCase{"Yes", WhilePaused::kYes, 2},
        PauseCase{"closing", WhilePaused::kClose, 2}}) {
    SCOPED_TRACE(c.what);
    testsupport::HeldFileServices gate;  // holds the run in its second rename
    gate.HoldRename(2);
    testsupport::TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) tree.createFile(name);
    Forms windows(::GetModuleHandleW(nullptr), {nullptr, &gate, false});
    struct OpenOnExit {
      testsupport::HeldFileServices& gate;
      ~OpenOnExit() {
        gate.Open();
        watch = nullptr;
      }
    } openOnExit{gate};
    windows.Show();
    testing::Type(windows, Edit1, tree.path() + "*.txt");
    testing::Click(windows, CheckBox12);
    testing::Click(windows, CheckBox13);
    testing::Type(windows, Edit2, "x_");
    testing::Click(windows, Button3);
    gate.WaitUntilHeld();

    PauseWatch seen{&windows, &gate, &tree, c.action};
    watch = &seen;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, WatchPause);
    MSG key{};
    key.hwnd = ::GetFocus() ? ::GetFocus() : windows.Form1();
    key.message = WM_KEYDOWN;
    key.wParam = VK_ESCAPE;
    EXPECT_TRUE(windows.TranslateDialogMessage(key));
    ::KillTimer(nullptr, timer);
    ASSERT_TRUE(PumpUntil([&] { return !windows.Logic().Running(); }));

    EXPECT_NE(seen.box, nullptr) << "no question was asked";
    EXPECT_NE(seen.pausedAt, 0) << "the run never paused";
    EXPECT_EQ(seen.renamedWhilePaused, 2u);
    EXPECT_EQ(seen.renamedLater, 2u);
    EXPECT_EQ(seen.titleLater, seen.titleWhilePaused);
    EXPECT_FALSE(::IsWindow(seen.box));
    EXPECT_EQ(Prefixed(tree), c.renamed);
    if (c.action == WhilePaused::kClose) {
      EXPECT_EQ(windows.Form1(), nullptr);
    } else {
      EXPECT_TRUE(HasStyle(windows.Form2(), WS_VISIBLE));
      EXPECT_EQ(TextOf(windows.Form1()), L"Quindova");
    }
  }
}

TEST_F(Win32FormsTest, ClosingTheMainWindowClosesIt) {
  ::SendMessageW(forms.Form1(), WM_CLOSE, 0, 0);
  EXPECT_EQ(forms.Form1(), nullptr);
}

}  // namespace
}  // namespace quindova::win32ui
