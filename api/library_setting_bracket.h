// The bracket of the draw and mask twins around library setting 1607: an enabled setting
// is disabled for the twin's duration and enabled again as its last step.
#ifndef ZEDGE_API_LIBRARY_SETTING_BRACKET_H
#define ZEDGE_API_LIBRARY_SETTING_BRACKET_H

#include "platform/core/zav_core.h"

namespace api {

class LibrarySettingBracket {
 public:
  LibrarySettingBracket() {
    double value = 0.0;
    ZavLibrarySettingInquire(0x10000000, ZAV_SETTING_DRAW_MASK, 0x10000000, 0x10000000, &value);
    changed_ = value == -9997.0;
    if (changed_) ZavLibrarySettingSet(0x10000000, ZAV_SETTING_DRAW_MASK, 0x10000000, -9999.0, 0);
  }
  ~LibrarySettingBracket() {
    if (changed_) ZavLibrarySettingSet(0x10000000, ZAV_SETTING_DRAW_MASK, 0x10000000, -9997.0, 0);
  }
  LibrarySettingBracket(const LibrarySettingBracket&) = delete;
  LibrarySettingBracket& operator=(const LibrarySettingBracket&) = delete;

 private:
  bool changed_ = false;
};

}  // namespace api

#endif
