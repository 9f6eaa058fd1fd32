// The dialog templates of the interactive dialogs, in dialog units.
#include "dialogs/dialog_templates.h"

#include <initializer_list>
#include <mutex>

#include "platform/widgets/winui.h"

namespace {

using winui::ControlSpec;
using winui::FormTemplate;
using winui::Kind;

// Builds the dialogs and pages as plain data, each a numbered form with a size, a title and a list
// of controls, and hands them to the window layer. Small helpers turn positions into control
// specs, the form functions assemble their lists from these, and RegisterDialogTemplates collects
// the results in one pass. Forms fit into each other by size: a hidden static marks out an area
// for another form, so the two sizes have to change together. Control ids need to be unique only
// within a form; 2063, for one, is a combo on two pages.
constexpr int kNoId = -1;

// Gives a text the fixed height of 8 units, one line. Captions keep kNoId; pass an id when the
// label has to be found later, as for the value fields of the information form.
ControlSpec Label(const wchar_t* text, int x, int y, int cx, int id = kNoId) {
  return ControlSpec{Kind::Static, id, text, x, y, cx, 8};
}
// A combo's height holds its drop-down list.
ControlSpec List(int id, int x, int y, int cx) { return ControlSpec{Kind::ComboList, id, L"", x, y, cx, 100}; }
// Has the same geometry as List, but the user can also type into it. The choice has to agree with
// the page's entries, where a combo that takes typing ends in "(Value)".
ControlSpec Typed(int id, int x, int y, int cx) { return ControlSpec{Kind::ComboEdit, id, L"", x, y, cx, 100}; }
// The trailing false keeps the static invisible. Its rectangle still marks where a child view
// goes, so its id and size matter although nothing is drawn.
ControlSpec Hidden(int id, int x, int y, int cx, int cy) {
  return ControlSpec{Kind::Static, id, L"", x, y, cx, cy, false};
}

// The host's buttons in a column; the layout puts the column right of the page and sizes the
// dialog around both, keeping each button's height.
FormTemplate HostDialog() {
  // 1 and 2 are the standard IDOK and IDCANCEL numbers, which dialog handling also uses for Enter
  // and Escape, so these two buttons cannot be renumbered freely.
  return FormTemplate{128,
                      186,
                      95,
                      L"Dialog",
                      {ControlSpec{Kind::Button, 1, L"OK", 129, 7, 50, 14},
                       ControlSpec{Kind::Button, 2, L"Cancel", 129, 24, 50, 14},
                       ControlSpec{Kind::Button, 1013, L"Open...", 129, 41, 50, 14}}};
}

// The three areas tile the form: 69 + 251 gives its width of 320, and 61 + 183 its height of 244.
// They match the sizes of the operations form (69 by 60), the information form (251 by 61) and the
// option tabs form (319 by 183), so a change to one of those needs the same change here.
FormTemplate LayoutForm() {
  return FormTemplate{
      2063, 320, 244, L"", {Hidden(2177, 0, 0, 69, 60), Hidden(2179, 69, 0, 251, 61), Hidden(2174, 1, 61, 319, 183)}};
}

FormTemplate OperationsForm() {
  return FormTemplate{2061,
                      69,
                      60,
                      L"",
                      {ControlSpec{Kind::GroupBox, kNoId, L"Operations", 3, 2, 64, 56},
                       ControlSpec{Kind::Button, 2000, L"Calculate", 9, 13, 52, 17},
                       ControlSpec{Kind::Button, 2001, L"Post-Calculate", 9, 34, 52, 17}}};
}

// The captions have no id, but each dashed field has one so that its text can be replaced. The ids
// do not follow the rows: 2020 and 2021 stand above 2018 and 2019 in the result group, so a field
// must be matched by its caption and not by counting.
FormTemplate InformationForm() {
  const wchar_t* context_field = L"      ------------------";
  const wchar_t* result_field = L"--------------------";
  return FormTemplate{
      2066,
      251,
      61,
      L"",
      {ControlSpec{Kind::GroupBox, kNoId, L"Context Information", 2, 2, 118, 56}, Label(L"Context Type:", 6, 14, 48),
       Label(context_field, 56, 14, 62, 2014), Label(L"Image Name:", 6, 28, 48), Label(context_field, 56, 28, 62, 2016),
       Label(L"Time:", 6, 42, 48), Label(context_field, 56, 42, 62, 2017),
       ControlSpec{Kind::GroupBox, kNoId, L"Result Information", 124, 2, 125, 56},
       Label(L"Number of Edges:", 128, 12, 62), Label(result_field, 192, 12, 55, 2020),
       Label(L"Number of Edgels:", 128, 23, 62), Label(result_field, 192, 23, 55, 2021),
       Label(L"Threshold High:", 128, 34, 62), Label(result_field, 192, 34, 55, 2018),
       Label(L"Threshold Low:", 128, 45, 62), Label(result_field, 192, 45, 55, 2019)}};
}

// The hidden area starts at y 18, below the tab headers, and measures 309 by 157. The option pages
// are laid out for that size, so a larger page would not fit inside the tab frame.
FormTemplate OptionTabsForm() {
  return FormTemplate{
      2056, 319, 183, L"", {ControlSpec{Kind::Tab, 2023, L"", 2, 0, 316, 180}, Hidden(2024, 4, 18, 309, 157)}};
}

FormTemplate GeneralOptionsForm() {
  // Both columns share these positions so that labels and combos stay aligned. The rows are 16
  // units apart, with each label 2 units below the top of its combo to line up with the text in
  // it. The last combo, 2065, has no label because it continues the Threshold Type row above it.
  constexpr int kLabelX = 10, kComboX = 84, kRightLabelX = 162, kRightComboX = 240, kComboW = 66, kRightComboW = 62;
  return FormTemplate{2035,
                      309,
                      156,
                      L"",
                      {ControlSpec{Kind::GroupBox, kNoId, L"Filtering Options", 4, 4, 150, 70},
                       Label(L"Filter Type:", kLabelX, 18, 74),
                       List(2025, kComboX, 16, kComboW),
                       Label(L"Filter Smoothness:", kLabelX, 34, 74),
                       Typed(2026, kComboX, 32, kComboW),
                       Label(L"Float Mode:", kLabelX, 50, 74),
                       List(2064, kComboX, 48, kComboW),
                       ControlSpec{Kind::GroupBox, kNoId, L"Processing Options", 4, 78, 150, 74},
                       Label(L"Crest Color:", kLabelX, 92, 74, 2180),
                       List(2179, kComboX, 90, kComboW),
                       Label(L"Accuracy:", kLabelX, 108, 74),
                       List(2046, kComboX, 106, kComboW),
                       Label(L"Angle Accuracy:", kLabelX, 124, 74),
                       List(2181, kComboX, 122, kComboW),
                       Label(L"Chain All Neighbors:", kLabelX, 140, 74),
                       List(2063, kComboX, 138, kComboW),
                       ControlSpec{Kind::GroupBox, kNoId, L"Thresholding Options", 158, 4, 147, 148},
                       Label(L"Magnitude Type:", kRightLabelX, 18, 76),
                       List(2049, kRightComboX, 16, kRightComboW),
                       Label(L"Threshold Mode:", kRightLabelX, 34, 76),
                       List(2042, kRightComboX, 32, kRightComboW),
                       Label(L"Threshold Value High:", kRightLabelX, 50, 76),
                       Typed(2044, kRightComboX, 48, kRightComboW),
                       Label(L"Threshold Value Low:", kRightLabelX, 66, 76),
                       Typed(2045, kRightComboX, 64, kRightComboW),
                       Label(L"Threshold Type:", kRightLabelX, 82, 76),
                       List(2048, kRightComboX, 80, kRightComboW),
                       List(2065, kRightComboX, 96, kRightComboW)}};
}

// A labelled column of combos: each row a label and its combo, 16 units apart.
struct ComboRow {
  const wchar_t* label;
  int id;
  // Chooses Typed over List. On the Edge Options page the ids marked true here are the same ones
  // whose table rows carry true and a "(Value)" entry; change both together.
  bool typed;
};
// Appends to the form's controls, so group boxes already in the list come before the rows they
// surround. The caller must leave room in the box: nothing here checks the height against the
// number of rows.
void AddColumn(FormTemplate& form, int label_x, int combo_x, int width, int top, std::initializer_list<ComboRow> rows) {
  int y = top;
  for (const ComboRow& row : rows) {
    // The label takes the space up to 2 units before the combo. With label_x 10 and combo_x 76 it
    // is 64 wide, and a caption longer than that is cut or wrapped.
    form.controls.push_back(Label(row.label, label_x, y + 2, combo_x - label_x - 2));
    form.controls.push_back(row.typed ? Typed(row.id, combo_x, y, width) : List(row.id, combo_x, y, width));
    y += 16;
  }
}

FormTemplate EdgeOptionsForm() {
  FormTemplate form{2038,
                    309,
                    157,
                    L"",
                    {ControlSpec{Kind::GroupBox, kNoId, L"Fill Gap Options", 4, 4, 150, 96},
                     ControlSpec{Kind::GroupBox, kNoId, L"Chain Approximation", 158, 4, 147, 50},
                     ControlSpec{Kind::GroupBox, kNoId, L"Advanced Options", 158, 58, 147, 70},
                     ControlSpec{Kind::Button, 2084, L"Set Mask...", 234, 106, 60, 14}}};
  // Five rows from y 16 put the last combo at y 80, inside the group box that ends at 100.
  AddColumn(form, 10, 76, 72, 16,
            {{L"Distance:", 2057, true},
             {L"Angle:", 2059, true},
             {L"Polarity:", 2060, false},
             {L"Continuity:", 2058, true},
             {L"Candidate:", 2063, false}});
  AddColumn(form, 164, 234, 66, 16, {{L"Operation:", 2061, false}, {L"Tolerance:", 2062, true}});
  // Starts at 70 because the Advanced Options box begins at 58, the same 12 units of headroom the
  // other two columns have. Its second row stands at 86, which leaves y 106 free for the Set Mask
  // button.
  AddColumn(form, 164, 234, 66, 70, {{L"Time-out:", 2083, true}, {L"Extraction Scale:", 2085, true}});
  return form;
}

FormTemplate SaveOptionsForm() {
  FormTemplate form{2037,
                    309,
                    157,
                    L"",
                    {ControlSpec{Kind::GroupBox, kNoId, L"Save Buffer Options", 4, 4, 150, 96},
                     ControlSpec{Kind::GroupBox, kNoId, L"Save Chain Values Options", 158, 4, 147, 50}}};
  // These captions are longer than those of the edge page, so the combos start at 94 and are only
  // 56 wide; 94 + 56 = 150 still lies inside the box that ends at 154.
  AddColumn(form, 10, 94, 56, 16,
            {{L"Save Magnitude Buffer:", 2037, false},
             {L"Save Derivative Buffers:", 2038, false},
             {L"Save Angle Buffer:", 2039, false},
             {L"Save Image Buffer:", 2040, false},
             {L"Save Mask Buffer:", 2041, false}});
  AddColumn(form, 164, 248, 52, 16, {{L"Save Chain Magnitude:", 2042, false}, {L"Save Chain Angle:", 2043, false}});
  return form;
}

// The two list boxes have the same size and the same y so that the move buttons can stand between
// them, from x 100 to 122. The hidden area 2055 inside the key tabs measures 82 by 42, exactly the
// size of the sorting key form 2040.
FormTemplate FeatureSelectionForm() {
  return FormTemplate{
      2039,
      309,
      157,
      L"",
      {Label(L"Unspecified Features", 4, 4, 92), ControlSpec{Kind::ListBox, 2044, L"", 4, 14, 92, 104},
       ControlSpec{Kind::Button, 2049, L"Select All", 4, 122, 44, 14},
       ControlSpec{Kind::Button, 2051, L"Unselect All", 50, 122, 46, 14},
       ControlSpec{Kind::Button, 2053, L">>", 100, 46, 22, 14}, ControlSpec{Kind::Button, 2054, L"<<", 100, 66, 22, 14},
       Label(L"Specified Features", 126, 4, 92), ControlSpec{Kind::ListBox, 2045, L"", 126, 14, 92, 104},
       ControlSpec{Kind::Button, 2050, L"Select All", 126, 122, 44, 14},
       ControlSpec{Kind::Button, 2052, L"Unselect All", 172, 122, 46, 14},
       ControlSpec{Kind::GroupBox, kNoId, L"Feature Options", 222, 2, 84, 84}, Label(L"Number of Ferets", 226, 12, 76),
       Typed(2065, 226, 22, 60), Label(L"General Feret Angle", 226, 38, 76), Typed(2047, 226, 48, 60),
       ControlSpec{Kind::CheckBox, 2171, L"Relative to Moment Angle", 226, 66, 78, 14},
       ControlSpec{Kind::Tab, 2048, L"", 222, 90, 86, 64}, Hidden(2055, 224, 106, 82, 42)}};
}

// Fills the area inside the key tabs of the feature page. One form serves all three keys; the key
// number is given to the view and does not appear in the template.
FormTemplate SortingKeyForm() {
  return FormTemplate{2040,
                      82,
                      42,
                      L"",
                      {ControlSpec{Kind::Radio, 2056, L"Up", 4, 4, 30, 10},
                       ControlSpec{Kind::Radio, 2057, L"Down", 40, 4, 36, 10}, List(2046, 4, 20, 74)}};
}

// The results dialog: the grid fills the left part (created with the window), the buttons
// stand on the right, Close at the bottom.
FormTemplate ResultsForm() {
  // The buttons end at x 384, 6 units from the right edge, and start at 314, which bounds the
  // width left for the grid.
  return FormTemplate{177,
                      390,
                      250,
                      L"Results",
                      {ControlSpec{Kind::Button, 1283, L"Copy", 314, 8, 70, 14},
                       ControlSpec{Kind::Button, 1233, L"Copy With Headers", 314, 26, 70, 14},
                       ControlSpec{Kind::Button, 1231, L"Delete", 314, 50, 70, 14},
                       ControlSpec{Kind::Button, 1230, L"Delete All", 314, 68, 70, 14},
                       ControlSpec{Kind::Button, 1232, L"Close", 314, 230, 70, 14}}};
}

// The image tab: the black image frame with its two bars, the readout, the file name and the
// zoom buttons along the bottom (placed again by the tab's layout).
FormTemplate ImageTabForm() {
  return FormTemplate{138,
                      320,
                      244,
                      L"",
                      {ControlSpec{Kind::Static, 1003, L"", 2, 2, 306, 214, true, winui::SS_BLACKRECT},
                       ControlSpec{Kind::ScrollBar, 1004, L"", 310, 2, 8, 214},
                       ControlSpec{Kind::ScrollBar, 1005, L"", 2, 218, 306, 8},
                       // The bottom row's texts are as tall as the zoom buttons, so the row
                       // placed above the zoom label's height holds the buttons too.
                       ControlSpec{Kind::Static, 1007, L" x:0   y:0   I:0", 2, 228, 110, 12},
                       ControlSpec{Kind::Static, 1009, L"Zoom: 1", 230, 228, 40, 12},
                       ControlSpec{Kind::Button, 1010, L"", 272, 228, 20, 12},
                       ControlSpec{Kind::Button, 1011, L"", 296, 228, 20, 12},
                       ControlSpec{Kind::Static, 1012, L" File Name:", 116, 228, 110, 12}}};
}

}  // namespace

void RegisterDialogTemplates() {
  // Later calls return at once, and a second thread arriving during the first call waits until
  // registration has finished. If a step throws, the flag stays unset and the next call runs the
  // whole list again.
  static std::once_flag once;
  std::call_once(once, [] {
    // The elements of an initializer list are const, so the loop takes a copy that it can move
    // into the window layer. The last entry, 2180, has only a size and no controls.
    for (FormTemplate form : {HostDialog(), LayoutForm(), OperationsForm(), InformationForm(), OptionTabsForm(),
                              GeneralOptionsForm(), EdgeOptionsForm(), SaveOptionsForm(), FeatureSelectionForm(),
                              SortingKeyForm(), ResultsForm(), ImageTabForm(), FormTemplate{2180, 295, 310, L"", {}}}) {
      winui::RegisterTemplate(std::move(form));
    }
    RegisterMaskEditorTemplates();
    RegisterDialogPictures();
  });
}
