// write_file: the parts in order, and a file replaced only once the new bytes
// are whole, keeping its permission bits; a failure part-way (a full disk,
// stood in for by a file size limit) leaves the former file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/gui/gui_text.h"
#include "foundation/gui/write_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

using testing::FileSizeLimit;

// Keeps the special bits as well as the permission bits (07777); stat follows links, and a failed
// stat gives 0, which no expected mode equals.
mode_t mode_of(const QString& path) {
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A missing file reads as a marker, so it cannot match an expected empty body.
QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  // chmod after writing sets the mode exactly, whatever the umask made it.
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// 64 KiB, well past the 4096-byte limit the failure tests set.
const ByteArray kBig(std::string(64 * 1024, 'N'));

class WriteFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  // Hidden entries are listed too, so any dot-named file left beside the target makes the list
  // differ.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
  QTemporaryDir dir;
};

TEST_F(WriteFile, WritesThePartsInOrderAndTruncates) {
  const Text name = from_qstring(dir.filePath(QStringLiteral("封面.jpg")));
  ASSERT_TRUE(write_file(name, {ByteArray(std::string("old content that is long", 24))}));
  // The new content is 2 + 1 (a NUL) + 0 + 3 = 6 bytes against 24 before; the empty middle part
  // adds nothing and the old tail must be gone.
  EXPECT_TRUE(write_file(name, {ByteArray(std::string("\xFF\xD8\0", 3)), ByteArray(), ByteArray(std::string("end"))}));
  QFile f(to_qstring(name));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\xFF\xD8\0end", 6));
}

TEST_F(WriteFile, FailsForAnEmptyNameOrAMissingFolder) {
  EXPECT_FALSE(write_file(Text(), {ByteArray(std::string("x"))}));
  EXPECT_FALSE(write_file(from_qstring(dir.filePath(QStringLiteral("no/such/folder/a.jpg"))), {ByteArray(std::string("x"))}));
  // No parts at all still creates the (empty) file.
  const QString empty = dir.filePath(QStringLiteral("empty.bin"));
  EXPECT_TRUE(write_file(from_qstring(empty), {}));
  EXPECT_TRUE(QFile::exists(empty));
}

TEST_F(WriteFile, ReplacingKeepsThePermissionBits) {
  // The read-only 0444 is included: replacing still succeeds and the mode comes back unchanged.
  for (mode_t mode : {0600u, 0640u, 0604u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    const QString name = path("封面.jpg");
    put(name, QByteArray("former"), mode);
    EXPECT_TRUE(write_file(from_qstring(name), {ByteArray(std::string("new bytes"))}));
    EXPECT_EQ(read_all(name), QByteArray("new bytes"));
    EXPECT_EQ(mode_of(name), mode);
    EXPECT_EQ(files(), QStringList{QStringLiteral("封面.jpg")});
    QFile::remove(name);
  }
}

TEST_F(WriteFile, NewFileGetsTheUsualPermissions) {
  // With umask 022 a new file gets 0666 & ~022 = 0644; the umask is restored before asserting so a
  // failure cannot leak it into later tests.
  const mode_t mask = umask(022);
  const QString name = path("new.png");
  EXPECT_TRUE(write_file(from_qstring(name), {ByteArray(std::string("x"))}));
  umask(mask);
  EXPECT_EQ(mode_of(name), 0644u);
}

TEST_F(WriteFile, FailingPartWayLeavesTheFormerFileWholeAndNothingBesideIt) {
  struct Row {
    const char* what;
    ByteArray first, second;  // an empty part is skipped
  } rows[] = {
      // smaller than a write buffer: the failure shows only when it is flushed
      {"one part of 6000 bytes", ByteArray(std::string(6000, 'c')), ByteArray()},
      {"a small part, then a large one", ByteArray(std::string("head")), kBig},
      {"several parts past the limit", ByteArray(std::string(3000, 'a')), ByteArray(std::string(3000, 'b'))},
  };
  // Each row goes past 4096 bytes: 6000, 4 + 65536, and 3000 + 3000.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QString name = path("cover.jpg");
    put(name, QByteArray("the former file"), 0640);
    bool written = true;
    {
      // The limit lives only for the write, so reading back and checking afterwards run without
      // it.
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.ok());
      written = write_file(from_qstring(name), {r.first, r.second});
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(read_all(name), QByteArray("the former file"));
    EXPECT_EQ(mode_of(name), 0640u);
    EXPECT_EQ(files(), QStringList{QStringLiteral("cover.jpg")});
  }
}

TEST_F(WriteFile, FailingPartWayOnANewNameLeavesNoFile) {
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    // Even a partly written file under the new name must not be left behind.
    EXPECT_FALSE(write_file(from_qstring(path("new.jpg")), {kBig}));
  }
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(WriteFile, AFolderOfThatNameIsNotReplaced) {
  // A folder with a file inside takes the target's name; write_file must fail and leave the folder
  // and its contents in place.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cover.jpg")));
  ASSERT_TRUE(QFile(path("cover.jpg/inside")).open(QIODevice::WriteOnly));
  EXPECT_FALSE(write_file(from_qstring(path("cover.jpg")), {ByteArray(std::string("x"))}));
  EXPECT_TRUE(QFileInfo(path("cover.jpg")).isDir());
  EXPECT_TRUE(QFile::exists(path("cover.jpg/inside")));
}

}  // namespace
}  // namespace pindrel
