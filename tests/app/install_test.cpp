// `cmake --install` of this build into a temporary prefix: the two programs,
// the browser module where the program looks for it, the desktop entry
// (checked by desktop-file-validate where it is installed) and the icon in
// every hicolor size; the installed program answers --help and --version
// without a display and does not link the web engine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// code stays -1 when the process does not finish in time or does not exit normally; out holds
// stdout and stderr merged.
struct Finished {
  int code = -1;
  QString out;
};

Finished run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  // Waits up to 120000 ms, two minutes; on timeout the default Finished is returned, with code -1
  // and no output.
  if (!p.waitForFinished(120000)) return {};
  // A crash gives -1 rather than its exit code, so checks for 0 or 2 fail on it.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

class InstalledTree : public ::testing::Test {
 protected:
  // Installs once for the whole suite; every test reads the same prefix, which is removed when the
  // QTemporaryDir is deleted in TearDownTestSuite.
  static void SetUpTestSuite() {
    prefix_ = new QTemporaryDir;
    ASSERT_TRUE(prefix_->isValid());
    const Finished r = run(QStringLiteral(PINDREL_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(PINDREL_BUILD_DIR), QStringLiteral("--prefix"), prefix_->path()});
    // A failed install shows cmake's merged output.
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  // Joins the prefix and a relative path; valid only between suite set-up and tear-down, while
  // prefix_ is set.
  static QString installed(const QString& relative) { return prefix_->path() + QStringLiteral("/") + relative; }

  static QTemporaryDir* prefix_;
};

QTemporaryDir* InstalledTree::prefix_ = nullptr;

// The library folder name the build installs into, used to find both modules.
const QString kLib = QStringLiteral(PINDREL_INSTALL_LIBDIR);

TEST_F(InstalledTree, HoldsTheProgramsTheModuleAndTheDesktopEntry) {
  for (const QString& f : {QStringLiteral("bin/pindrel"), QStringLiteral("bin/pindrel-parse")}) {
    const QFileInfo info(installed(f));
    EXPECT_TRUE(info.isFile() && info.isExecutable()) << f.toStdString();
  }
  // Where the program looks for it: <program>/../lib/pindrel.
  EXPECT_TRUE(QFileInfo(installed(kLib + QStringLiteral("/pindrel/libpindrel_webview.so"))).isFile());
  const QString entry = installed(QStringLiteral("share/applications/pindrel.desktop"));
  ASSERT_TRUE(QFileInfo(entry).isFile());
  // desktop-file-validate is optional: when it is not found, the entry is only checked to exist.
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (!validate.isEmpty()) {
    const Finished r = run(validate, {entry});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    // The validator must print nothing at all, so even its hints count as a failure.
    EXPECT_TRUE(r.out.trimmed().isEmpty()) << r.out.toStdString();  // not even a hint
  }
}

TEST_F(InstalledTree, HoldsRuffleWhereTheInstalledModuleLooks) {
  const QDir ruffle(installed(QStringLiteral("share/pindrel/ruffle")));
  // The path the module takes from its own folder reaches the same place.
  EXPECT_EQ(QDir::cleanPath(installed(kLib + QStringLiteral("/pindrel/") + QStringLiteral(PINDREL_RUFFLE_FROM_MODULE))),
            QDir::cleanPath(ruffle.path()));
  EXPECT_TRUE(QFileInfo(ruffle.filePath(QStringLiteral("ruffle.js"))).isFile());
  EXPECT_EQ(ruffle.entryList({QStringLiteral("*.wasm")}, QDir::Files).size(), 2);  // both builds
  // At least one core.ruffle chunk must be installed next to ruffle.js.
  EXPECT_FALSE(ruffle.entryList({QStringLiteral("core.ruffle.*.js")}, QDir::Files).isEmpty());
  EXPECT_TRUE(ruffle.entryList({QStringLiteral("*.map")}, QDir::Files).isEmpty());  // no source maps
}

TEST_F(InstalledTree, HoldsTheIconInEveryHicolorSize) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // The size fills both halves of the folder name, so 16 gives 16x16.
    const QString file = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/pindrel.png").arg(size));
    SCOPED_TRACE(file.toStdString());
    QImage image;
    ASSERT_TRUE(image.load(file, "PNG"));
    EXPECT_EQ(image.size(), QSize(size, size));
    // Each icon must load as PNG, be exactly that size square and carry an alpha channel.
    EXPECT_TRUE(image.hasAlphaChannel());
  }
}

TEST_F(InstalledTree, TheInstalledProgramAnswersHelpAndVersionWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // All three display variables are removed, so any attempt to open a display would fail the run.
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  struct Row {
    QString option;
    QString contains;
  } rows[] = {{QStringLiteral("--help"), QStringLiteral("用法：pindrel")},
              {QStringLiteral("-h"), QStringLiteral("--version")},
              {QStringLiteral("--version"), QStringLiteral("Pindrel 1.0")}};
  for (const Row& r : rows) {
    const Finished out = run(installed(QStringLiteral("bin/pindrel")), {r.option}, env);
    EXPECT_EQ(out.code, 0) << r.option.toStdString() << ": " << out.out.toStdString();
    EXPECT_TRUE(out.out.contains(r.contains)) << out.out.toStdString();
  }
  const Finished refused = run(installed(QStringLiteral("bin/pindrel")), {QStringLiteral("--skin=40")}, env);
  // An out-of-range skin is refused with exit code 2, still without a display.
  EXPECT_EQ(refused.code, 2);
}

TEST_F(InstalledTree, TheProgramDoesNotLinkTheWebEngine) {
  const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
  if (readelf.isEmpty()) GTEST_SKIP() << "readelf (binutils) is not installed";
  // readelf -d lists the libraries the binary needs; the check is skipped above when readelf is
  // missing.
  const Finished program = run(readelf, {QStringLiteral("-d"), installed(QStringLiteral("bin/pindrel"))});
  ASSERT_EQ(program.code, 0);
  EXPECT_TRUE(program.out.contains(QStringLiteral("libQt6Widgets"))) << program.out.toStdString();
  EXPECT_FALSE(program.out.contains(QStringLiteral("WebEngine"))) << program.out.toStdString();
  const Finished module = run(readelf, {QStringLiteral("-d"), installed(kLib + QStringLiteral("/pindrel/libpindrel_webview.so"))});
  // The web engine is needed only by the browser module.
  EXPECT_TRUE(module.out.contains(QStringLiteral("libQt6WebEngineWidgets"))) << module.out.toStdString();
}

TEST_F(InstalledTree, TheParseToolLoadsNoQtAndFindsItsCoverModule) {
  const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
  if (readelf.isEmpty()) GTEST_SKIP() << "readelf (binutils) is not installed";
  const Finished tool = run(readelf, {QStringLiteral("-d"), installed(QStringLiteral("bin/pindrel-parse"))});
  ASSERT_EQ(tool.code, 0);
  // The parse tool needs libtag but no Qt6 library at all.
  EXPECT_TRUE(tool.out.contains(QStringLiteral("libtag"))) << tool.out.toStdString();
  EXPECT_FALSE(tool.out.contains(QStringLiteral("Qt6"))) << tool.out.toStdString();
  const Finished module = run(readelf, {QStringLiteral("-d"), installed(kLib + QStringLiteral("/pindrel/libpindrel_cover_png.so"))});
  // Qt is reached only through the cover module, which needs QtGui.
  EXPECT_TRUE(module.out.contains(QStringLiteral("libQt6Gui"))) << module.out.toStdString();
}

}  // namespace
