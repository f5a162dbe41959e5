/*
 * Holds the fixed facts about each control: its designer name, its kind, the name assistive
 * technology reads, and its state at start-up. A control's enumeration value doubles as its index
 * into the description table, so name and kind are direct lookups, while finding a control by name
 * walks the full list. Form1Logic copies the start-up states straight into its own array without
 * running any click rule, so they must already agree with those rules while every box is unticked.
 * Apart from a list built on first use, nothing here is kept or changed at run time.
 */
#include "form/Controls.h"

#include <stdexcept>

namespace quindova::form {

namespace {

struct Description {
  std::string_view name;
  Kind kind;
};

// Entries must stand in the enumeration's order, since nothing checks a row against its
// enumerator. A missing row would still compile and leave the last control with an empty name and
// the kind kEdit.
constexpr std::array<Description, kControlCount> kDescriptions = {{
    {"Edit1", Kind::kEdit},          {"Edit2", Kind::kEdit},
    {"Edit3", Kind::kEdit},          {"Edit4", Kind::kEdit},
    {"Edit5", Kind::kEdit},          {"Edit6", Kind::kEdit},
    {"Edit7", Kind::kEdit},          {"Button1", Kind::kButton},
    {"Button2", Kind::kButton},      {"Button3", Kind::kButton},
    {"Button4", Kind::kButton},      {"Button5", Kind::kButton},
    {"CheckBox1", Kind::kCheckBox},  {"CheckBox2", Kind::kCheckBox},
    {"CheckBox3", Kind::kCheckBox},  {"CheckBox4", Kind::kCheckBox},
    {"CheckBox5", Kind::kCheckBox},  {"CheckBox6", Kind::kCheckBox},
    {"CheckBox7", Kind::kCheckBox},  {"CheckBox8", Kind::kCheckBox},
    {"CheckBox9", Kind::kCheckBox},  {"CheckBox10", Kind::kCheckBox},
    {"CheckBox11", Kind::kCheckBox}, {"CheckBox12", Kind::kCheckBox},
    {"CheckBox13", Kind::kCheckBox}, {"CheckBox14", Kind::kCheckBox},
    {"CheckBox15", Kind::kCheckBox}, {"CheckBox16", Kind::kCheckBox},
    {"CheckBox17", Kind::kCheckBox}, {"CheckBox18", Kind::kCheckBox},
    {"CheckBox19", Kind::kCheckBox}, {"ComboBox1", Kind::kComboBox},
    {"UpDown1", Kind::kUpDown},      {"UpDown2", Kind::kUpDown},
    {"StaticText6", Kind::kLabel},
}};

constexpr std::size_t IndexOf(Control control) { return static_cast<std::size_t>(control); }

// Counts from 1 and relies on the controls of a family being consecutive in the enumeration:
// CheckBox1 has index 12, so number 17 gives 12 + 16 = 28, which is CheckBox17. The range test
// comes first because 0 would wrap round in the unsigned arithmetic.
Control Numbered(Control first, int number, int count) {
  if (number < 1 || number > count) throw std::out_of_range("no such control number");
  return static_cast<Control>(IndexOf(first) + static_cast<std::size_t>(number - 1));
}

// SetPosition clamps to this, so ten steps up from 250 end at 256.
constexpr int kSpinnerMaximum = 256;

}  // namespace

std::string_view NameOf(Control control) { return kDescriptions.at(IndexOf(control)).name; }

// The match is exact and case-sensitive; an unknown or empty name gives none.
std::optional<Control> ControlNamed(std::string_view name) {
  for (Control control : AllControls()) {
    if (NameOf(control) == name) return control;
  }
  return std::nullopt;
}

Kind KindOf(Control control) { return kDescriptions.at(IndexOf(control)).kind; }

std::string_view AccessibleNameOf(Control control) {
  switch (control) {
    case Control::Edit1:
      return "File or group of files to process";
    case Control::Edit2:
      return "Prefix to include";
    case Control::Edit3:
      return "Suffix to include";
    case Control::Edit4:
      return "Postfix to include";
    // The cut counts and their spinners share one hint; the box beside each tells them apart.
    case Control::Edit5:
    case Control::UpDown1:
      return "Cut first";
    case Control::Edit7:
    case Control::UpDown2:
      return "Cut last";
    case Control::Edit6:
      return "remove from name";
    case Control::ComboBox1:
      return "Select file name modification";
    // The attribute boxes carry the same four captions under "Accepted" and under "Desired":
    // each name says which of the two it belongs to.
    case Control::CheckBox1:
      return "Accepted: hidden";
    case Control::CheckBox2:
      return "Accepted: system";
    case Control::CheckBox3:
      return "Accepted: read only";
    case Control::CheckBox4:
      return "Accepted: archive";
    case Control::CheckBox9:
      return "Accepted: any";
    case Control::CheckBox5:
      return "Desired: hidden";
    case Control::CheckBox6:
      return "Desired: system";
    case Control::CheckBox7:
      return "Desired: read only";
    case Control::CheckBox8:
      return "Desired: archive";
    // A control added to the enumeration lands here unnoticed and gets an empty name.
    default:
      return {};
  }
}

// The last argument is the size of the family and must grow with the enumeration.
Control EditNumber(int number) { return Numbered(Control::Edit1, number, 7); }
Control ButtonNumber(int number) { return Numbered(Control::Button1, number, 5); }
Control CheckBoxNumber(int number) { return Numbered(Control::CheckBox1, number, 19); }
Control UpDownNumber(int number) { return Numbered(Control::UpDown1, number, 2); }

// Built once, on the first call; the reference stays valid afterwards.
const std::array<Control, kControlCount>& AllControls() {
  static const std::array<Control, kControlCount> all = [] {
    std::array<Control, kControlCount> controls{};
    for (std::size_t i = 0; i < kControlCount; ++i) controls[i] = static_cast<Control>(i);
    return controls;
  }();
  return all;
}

ControlState InitialState(Control control) {
  ControlState state;
  switch (control) {
    case Control::Edit2:
    case Control::Edit3:
    case Control::Edit4:
    // Apply waits for a pattern: Edit1 starts empty, and checkFileNameLength enables this button
    // once it has text.
    case Control::Button3:
    case Control::CheckBox1:
    case Control::CheckBox2:
    case Control::CheckBox3:
    case Control::CheckBox4:
    case Control::CheckBox5:
    case Control::CheckBox6:
    case Control::CheckBox7:
    case Control::CheckBox8:
    case Control::CheckBox9:
    case Control::CheckBox13:
    case Control::CheckBox14:
    case Control::CheckBox15:
    case Control::CheckBox16:
    case Control::CheckBox17:
    case Control::CheckBox19:
    case Control::ComboBox1:
      state.enabled = false;
      break;
    case Control::Edit5:
    case Control::Edit7:
      state.enabled = false;
      // Typing is refused here; the count changes through the spinner, whose starting position 0
      // matches this text.
      state.readOnly = true;
      state.text = std::string(1, '0');  // not = "0": GCC 12 warns wrongly about that at -O2
      break;
    case Control::UpDown1:
    case Control::UpDown2:
      state.enabled = false;
      state.maximum = kSpinnerMaximum;
      break;
    case Control::Edit6:
    case Control::CheckBox11:
    case Control::CheckBox18:
      // Never shown: only a profile sets the remove-from-name option and its text.
      state.visible = false;
      break;
    // The rest, such as Edit1 and the governing boxes CheckBox10 and CheckBox12, start enabled and
    // visible.
    default:
      break;
  }
  return state;
}

}  // namespace quindova::form
