// Library errors in the author's language: Chinese windows keep the library's words, English
// windows tell the error by its kind with the file; a failed system call is told by its reason in
// both, never in the system's own words.

#include <gtest/gtest.h>

#include <cerrno>

#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"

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
  const Error not_folder = Error::sys(ENOTDIR).wrap("打不开项目");
  const Error unknown = Error::sys(EDOM);
  struct Case {
    const Error& e;
    const char* path;
    std::string zh;
    const char* en;
  };
  const Case cases[] = {
      {write_failed, "甲.md", "原子写失败: /书/甲.md: 磁盘满了", "The disk refused the operation: the disk is full (甲.md)"},
      {gone, "", gone.to_string(), "The card or folder is no longer in the project"},
      {landed, "", landed.to_string(),
       "The change reached the disk, but a later step didn't finish: The file was changed elsewhere; nothing was "
       "overwritten"},
      {plain, "卷", plain.to_string(), "The operation didn't finish (卷)"},
      {huge, "甲.md", huge.to_string(), "The file is far larger than a file of its kind can be; it wasn't read (甲.md)"},
      {linked, "", "这里该是一个普通的卡片，却是链接: 是符号链接，为了安全没有跟着走",
       "A link, pipe or device stands where a plain file or folder belongs; for safety it wasn't opened: it's a "
       "symbolic link, not followed for safety"},
      {not_folder, "", "打不开项目: 路径上该是文件夹的地方是一个文件",
       "The disk refused the operation: a file stands where the path needs a folder"},
      {unknown, "", "系统报了错误 " + std::to_string(EDOM), "The disk refused the operation: the system reported error 33"},
  };
  for (const Case& c : cases) {
    {
      tsm_i18n_test::Lang zh(false);
      EXPECT_EQ(i18n::error_text(c.e, c.path), c.zh);
    }
    tsm_i18n_test::Lang en(true);
    const std::string text = i18n::error_text(c.e, c.path);
    EXPECT_EQ(text, c.en);
    EXPECT_EQ(text.find("os error"), std::string::npos) << text;
  }
}

TEST(ErrorText, AnErrorAsAPhraseIsWordedByItsKindInTheLanguageAtTheTimeItIsShown) {
  const i18n::Phrase full = i18n::error_phrase(Error::sys(ENOSPC).wrap("原子写失败: /书/甲.md"));
  const i18n::Phrase huge = i18n::error_phrase(Error::msg("这个卡片大得不正常", ErrorKind::too_large));
  {
    tsm_i18n_test::Lang zh(false);
    EXPECT_EQ(full.text(), "磁盘拒绝了这次操作：磁盘满了");
    EXPECT_EQ(huge.text(), "这个文件大得不正常，超出了这类文件的上限，没有读它");
  }
  tsm_i18n_test::Lang en(true);
  EXPECT_EQ(full.text(), "The disk refused the operation: the disk is full");
  EXPECT_EQ(huge.text(), "The file is far larger than a file of its kind can be; it wasn't read");
}

}  // namespace

namespace {

// What a library words from a failed call reaches the window as it is in many places (a companion's
// message, a banner): the same reason the Chinese table gives, never the system's English words.
TEST(ErrorText, ASystemErrorsOwnWordsAreTheChineseTablesReason) {
  tsm_i18n_test::Lang zh(false);
  for (int errnum : {ENOENT, ENOTDIR, EISDIR, EACCES, EPERM, ENOSPC, EDQUOT, EROFS, EEXIST, ENOTEMPTY, ELOOP,
                     ENAMETOOLONG, EXDEV, EIO, ENXIO, EAGAIN, EBUSY, ETXTBSY, EMFILE, ENFILE, ENOMEM, ETIMEDOUT,
                     ECONNREFUSED, EDOM}) {
    const std::string words = Error::sys(errnum).to_string();
    EXPECT_EQ(words, i18n::system_reason(errnum)) << errnum;
    EXPECT_EQ(words.find("error "), std::string::npos) << words;
  }
}

}  // namespace
