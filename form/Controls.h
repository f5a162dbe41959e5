#pragma once
// The controls of the main window that its rules, Apply and profiles read or change, by their
// designer names, and the state each of them holds. Front ends find their own widgets by
// these names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindova::form {

// Every control with a state the window logic keeps. Labels other than StaticText6, the
// hidden Memo1 and the log window's memo carry no behaviour and are the front end's alone.
enum class Control : std::uint8_t {
  Edit1,
  Edit2,
  Edit3,
  Edit4,
  Edit5,
  Edit6,
  Edit7,
  Button1,
  Button2,
  Button3,
  Button4,
  Button5,
  CheckBox1,
  CheckBox2,
  CheckBox3,
  CheckBox4,
  CheckBox5,
  CheckBox6,
  CheckBox7,
  CheckBox8,
  CheckBox9,
  CheckBox10,
  CheckBox11,
  CheckBox12,
  CheckBox13,
  CheckBox14,
  CheckBox15,
  CheckBox16,
  CheckBox17,
  CheckBox18,
  CheckBox19,
  ComboBox1,
  UpDown1,
  UpDown2,
  StaticText6,
};

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::StaticText6) + 1;

enum class Kind : std::uint8_t { kEdit, kButton, kCheckBox, kComboBox, kUpDown, kLabel };

// One property of a control that can change while the program runs; a front end is told
// which one changed.
enum class Aspect : std::uint8_t { kEnabled, kVisible, kTicked, kText, kSelectedIndex, kPosition };

// Everything the logic knows about one control. Each kind uses only its own fields: `ticked`
// for check boxes, `text` for edits and the label, `selectedIndex` for the combo box,
// `position`, `minimum` and `maximum` for spinners. `readOnly`, `minimum` and `maximum`
// never change after start-up.
struct ControlState {
  bool enabled = true;
  bool visible = true;
  bool readOnly = false;
  bool ticked = false;
  std::string text;
  int selectedIndex = -1;
  int position = 0;
  int minimum = 0;
  int maximum = 0;

  bool operator==(const ControlState&) const = default;
};

// The items of ComboBox1 in order; index i of the list is case mode i of a run. While no
// item is chosen (index -1) the box shows the first item's text.
inline constexpr std::array<std::string_view, 4> kCaseItems = {
    "no case changes in file name", "convert file name to upper case",
    "convert file name to lower case", "only first letter upper case file name"};

// The designer name, such as "CheckBox10".
std::string_view NameOf(Control control);
// The control of that designer name, if the logic keeps one.
std::optional<Control> ControlNamed(std::string_view name);
Kind KindOf(Control control);
// What assistive technology calls a control that has no caption of its own (an edit field,
// the case selector, a spinner): its label's caption, or else its hint; and an attribute box,
// whose caption is the same in the Accepted and the Desired group: the group, then the
// caption ("Desired: hidden"). Empty for a control whose caption names it.
std::string_view AccessibleNameOf(Control control);

// The numbered controls: EditNumber(5) is Edit5, CheckBoxNumber(17) is CheckBox17, and so on.
Control EditNumber(int number);
Control ButtonNumber(int number);
Control CheckBoxNumber(int number);
Control UpDownNumber(int number);

// Every control, in the order of the enumeration.
const std::array<Control, kControlCount>& AllControls();

// The state of `control` when the program starts.
ControlState InitialState(Control control);

}  // namespace quindova::form
