// The select dialog's forms in dialog units: the view with the tab view's placeholder, the
// tab view over the pages' placeholder, and the four pages, each a sentence in two lines
// with "Apply Now !" at the bottom right.
#include <mutex>

#include "dialogs/select_dialog.h"
#include "platform/widgets/winui.h"

namespace {

using winui::ControlSpec;
using winui::FormTemplate;
using winui::Kind;

// Describes the select dialog's forms as plain data and registers each under its id. The small
// helpers make one control each, Page adds the two bottom buttons, and the four page functions
// list only what differs. RegisterSelectDialogTemplates hands over all six forms, so it has to run
// before a form with one of these ids is created.
constexpr int kPageWidth = 292, kPageHeight = 50;
// A field is 12 units high, so the second line ends at 20 + 12 = 32, just above the buttons at 33.
constexpr int kLine1 = 4, kLine2 = 20;

// Text starts 2 units below y, which centres its 8 units in a 12-unit field on the same line.
ControlSpec Words(int id, const wchar_t* text, int x, int y, int cx, bool visible = true) {
  return ControlSpec{Kind::Static, id, text, x, y + 2, cx, 8, visible};
}
ControlSpec DropList(int id, int x, int y, int cx) { return ControlSpec{Kind::ComboList, id, L"", x, y, cx, 100}; }
ControlSpec Field(int id, int x, int y, int cx) { return ControlSpec{Kind::Edit, id, L"", x, y, cx, 12}; }
ControlSpec Buttons(int id, const wchar_t* text, int x) { return ControlSpec{Kind::Button, id, text, x, 33, 56, 14}; }

// Control ids need to be unique only within one form: 2098 and 2101 each occur on two pages with
// different roles.
FormTemplate Page(int id, std::vector<ControlSpec> controls, int apply, int add_to_list) {
  controls.push_back(Buttons(add_to_list, L"Add to List", 172));
  controls.push_back(Buttons(apply, L"Apply Now !", 232));
  return FormTemplate{id, kPageWidth, kPageHeight, L"", std::move(controls)};
}

// On the second line the edits 2142 and 2098 lie over the radio buttons 2105 and 2106, so the page
// has to show one pair at a time.
FormTemplate FeaturePage() {
  return Page(2047,
              {Words(2138, L"Do ", 0, kLine1, 12), DropList(2135, 4, kLine1, 62), Words(2137, L"with", 70, kLine1, 44),
               DropList(2136, 116, kLine1, 104), Words(2139, L"if", 222, kLine1, 6), DropList(2140, 224, kLine1, 66),
               Words(2141, L"fulfill", 4, kLine2, 30), Field(2142, 36, kLine2, 54),
               ControlSpec{Kind::Radio, 2105, L"True", 36, kLine2 + 1, 40, 10}, Words(2143, L"max:", 94, kLine2, 18),
               Field(2098, 114, kLine2, 54), ControlSpec{Kind::Radio, 2106, L"False", 114, kLine2 + 1, 40, 10}},
              2144, 2145);
}

FormTemplate RelationalPage() {
  return Page(
      2051,
      {Words(2146, L"Do ", 0, kLine1, 12), DropList(2147, 4, kLine1, 62), Words(2129, L"the edges", 70, kLine1, 36),
       DropList(2149, 108, kLine1, 110), Words(2130, L"of", 0, kLine2, 4), DropList(2148, 4, kLine2, 110),
       Words(2131, L"of label", 118, kLine2, 30), Field(2128, 150, kLine2, 54)},
      2150, 2151);
}

// The radius is built without DropList because it needs a combo that also accepts typed values.
FormTemplate LocationPage() {
  return Page(
      2049,
      {Words(2152, L"Do ", 0, kLine1, 12), DropList(2153, 4, kLine1, 62), DropList(2127, 70, kLine1, 76),
       Words(2154, L"to (x=", 150, kLine1, 24), Field(2133, 176, kLine1, 44), Words(2101, L", y=", 222, kLine1, 16),
       Field(2134, 240, kLine1, 44), Words(2107, L"), with max radius =", 4, kLine2, 72),
       ControlSpec{Kind::ComboEdit, 2132, L"", 78, kLine2, 54, 100}},
      2155, 2156);
}

// The last two texts start hidden and appear only if the page shows them.
FormTemplate CropPage() {
  return Page(
      2050,
      {Words(2126, L"Do ", 0, kLine1, 12), DropList(2102, 4, kLine1, 62),
       Words(2099, L"the cropped part", 70, kLine1, 58), DropList(2084, 130, kLine1, 70),
       Words(2100, L"to the edgel", 204, kLine1, 44), Field(2097, 248, kLine1, 40),
       Words(2157, L"of the edge labelled", 4, kLine2, 72), Field(2098, 78, kLine2, 44),
       Words(2101, L"chain portion of", 126, kLine2, 58, false), Words(2158, L"edgel.", 186, kLine2, 24, false)},
      2159, 2094);
}

}  // namespace

// Repeated or concurrent calls register the forms once.
void RegisterSelectDialogTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    winui::RegisterTemplate(
        FormTemplate{2068, 295, 310, L"", {ControlSpec{Kind::Static, 2096, L"", 0, 0, 295, 65, false}}});
    // The hidden static 2175 marks the page area: its 292 by 50 must match kPageWidth and
    // kPageHeight, and 15 + 50 fills the form's height of 65.
    winui::RegisterTemplate(FormTemplate{2065,
                                         295,
                                         65,
                                         L"",
                                         {ControlSpec{Kind::Tab, 2011, L"", 0, 0, 295, 65},
                                          ControlSpec{Kind::Static, 2175, L"", 2, 15, 292, 50, false}}});
    for (const FormTemplate& page : {FeaturePage(), RelationalPage(), LocationPage(), CropPage()})
      winui::RegisterTemplate(page);
  });
}
