// Library errors in the author's language: Chinese windows keep the library's words, English
// windows tell the error by its kind with the system's words and the file.

#include <gtest/gtest.h>

#include <cerrno>

#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"

namespace {

using tessomar_common::Error;
using tessomar_common::ErrorKind;

TEST(ErrorText, ChineseKeepsTheLibraryWordsEnglishSaysTheKindAndKeepsTheDetail) {
  const Error write_failed = Error::sys(ENOSPC).wrap("原子写失败: /书/甲.md");
  const Error gone = Error::msg("节点不存在", ErrorKind::not_found);
  const Error landed = Error::msg("结构文件在别处被改过了", ErrorKind::changed_elsewhere).mark_landed("文件已经移动");
  const Error plain = Error::msg("目录节点无正文");
  const Error huge = Error::msg("这个卡片大得不正常", ErrorKind::too_large);
  const Error linked = Error::sys(ELOOP, ErrorKind::not_regular).wrap("这里该是一个普通的卡片，却是链接");
  struct Case {
    const Error& e;
    const char* path;
    const char* en;
  };
  const Case cases[] = {
      {write_failed, "甲.md",
       "The disk refused the operation: No space left on device (os error 28) (甲.md)"},
      {gone, "", "The card or folder is no longer in the project"},
      {landed, "",
       "The change reached the disk, but a later step didn't finish: The file was changed elsewhere; nothing was "
       "overwritten"},
      {plain, "卷", "The operation didn't finish (卷)"},
      {huge, "甲.md", "The file is far larger than a file of its kind can be; it wasn't read (甲.md)"},
      {linked, "",
       "A link, pipe or device stands where a plain file or folder belongs; for safety it wasn't opened: Too many "
       "levels of symbolic links (os error 40)"},
  };
  const bool saved = i18n::EN;
  for (const Case& c : cases) {
    i18n::EN = false;
    EXPECT_EQ(i18n::error_text(c.e, c.path), c.e.to_string());
    i18n::EN = true;
    EXPECT_EQ(i18n::error_text(c.e, c.path), c.en);
  }
  i18n::EN = saved;
}

}  // namespace
