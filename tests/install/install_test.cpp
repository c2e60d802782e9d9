// The installed game: `cmake --install` into a temporary DESTDIR lays out the programs, the
// desktop entry, the icon and the metainfo where a desktop finds them, and the desktop's own
// validators accept them; the installed game answers, renders and takes a second start's link
// from its prefix; the Debian package holds the same files and names what they need.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

namespace {

// APP_ID, like CMAKE_EXE, BUILD_DIR, CPACK_EXE and VERSION_TEXT below, is a macro that must expand
// to a string literal, since several are joined to neighbouring literals.
const QString kAppId = QStringLiteral(APP_ID);

// Qt allows one application object per process, so it is created on the first call and shared by
// the tests. QCoreApplication keeps references to argc and argv, which is why they are static too.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "cragline-install-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A status of -1 means the program did not start, did not end in time or crashed; err then may
// hold the reason.
struct Result {
  int status = -1;
  QString out;
  QString err;
};

// Runs a program to its end (two minutes at most) and gives its exit status and output.
Result run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
           const QString& workingDir = {}) {
  QProcess process;
  // Without an environment of its own the program inherits the one of this test process.
  if (!env.isEmpty()) process.setProcessEnvironment(env);
  if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
  process.start(program, args);
  Result result;
  // After a kill the second wait collects the child, so the QProcess is not destroyed while its
  // program still runs.
  if (!process.waitForStarted() || !process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    result.err = program + QStringLiteral(" did not finish: ") + process.errorString();
    return result;
  }
  // exitCode() has no meaning after a crash. Exit codes on Linux run from 0 to 255, so -1 cannot
  // be mistaken for one.
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

// A file that cannot be opened reads as empty text, so the contains() checks fail with their own
// message.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A frame on screen holds many colours; a blank or failed one a handful.
int distinctColours(const QImage& image) {
  // Looking at each seventh pixel both ways is enough to tell a picture from a blank: 183 * 115 =
  // 21045 samples for a 1280 by 800 frame, 361 for the 128 by 128 icon. An image that failed to
  // load has no size and gives 0.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

// The game installed under <temporary folder>/usr, as `DESTDIR=... cmake --install` puts it, and
// a private home (settings, stores, runtime folder) for the installed programs.
class Installed : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so each gets a fresh install. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    application();
    ASSERT_TRUE(dest_.isValid() && home_.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR is put in front of the prefix: files meant for /usr land in <dest>/usr, so no root
    // rights are needed and the real /usr stays untouched.
    env.insert(QStringLiteral("DESTDIR"), dest_.path());
    const Result install = run(QStringLiteral(CMAKE_EXE),
                               {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                QStringLiteral("--prefix"), QStringLiteral("/usr")},
                               env);
    ASSERT_EQ(install.status, 0) << install.out.toStdString() << install.err.toStdString();
    // The runtime folder is then set to 0700, since XDG_RUNTIME_DIR must be accessible to its
    // owner alone and mkpath leaves the mode to the umask.
    for (const char* folder : {"config", "data", "cache", "cloud", "runtime"})
      ASSERT_TRUE(QDir(home_.path()).mkpath(QString::fromLatin1(folder)));
    ::chmod(QFile::encodeName(home_.filePath(QStringLiteral("runtime"))).constData(), 0700);
  }

  QString prefix(const QString& path = {}) const { return dest_.path() + QStringLiteral("/usr/") + path; }
  QString game() const { return prefix(QStringLiteral("bin/cragline3d")); }

  // Starts from the real environment, so PATH and the display stay, and redirects the storage
  // folders. Programs started with it in one test share settings, profile and link socket without
  // touching the user's own.
  QProcessEnvironment homeEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("NIMBREL_CLOUD_DIR"), home_.filePath(QStringLiteral("cloud")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
    return env;
  }

  // Waits until the game started in `process` serves its link socket.
  bool servesLinks(QProcess& process) const {
    // The path lies under the XDG_RUNTIME_DIR of homeEnvironment(), so the process must have been
    // started with that environment.
    const QString socket = home_.filePath(QStringLiteral("runtime/cragline3d/link.sock"));
    if (!process.waitForStarted()) return false;
    // Looks up to 600 times, 50 ms apart, about 30 seconds in all. The socket file's existence
    // counts as ready; no connection is tried.
    for (int i = 0; i < 600 && process.state() == QProcess::Running; ++i) {
      if (QFileInfo(socket).exists()) return true;
      QThread::msleep(50);
    }
    return false;
  }

  // Sends SIGTERM and waits for the game to end; its exit status.
  static int terminate(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    // Status 0 requires the game to handle SIGTERM and leave normally; being ended by the signal
    // itself counts as a crash and gives -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // Both folders are deleted with the fixture, so nothing carries over from one test to the next.
  QTemporaryDir dest_;
  QTemporaryDir home_;
};

TEST_F(Installed, EachFileIsInItsPlaceAndTheDesktopValidatorsAcceptThem) {
  for (const char* program : {"bin/cragline3d", "bin/nimbrel-kit"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(QFileInfo(prefix(QString::fromLatin1(program))).isExecutable());
    // No run-time search path: an empty entry in one would load libraries from the current folder.
    const Result dynamic =
        run(QStringLiteral("readelf"), {QStringLiteral("-d"), prefix(QString::fromLatin1(program))});
    ASSERT_EQ(dynamic.status, 0) << dynamic.err.toStdString();
    EXPECT_FALSE(dynamic.out.contains(QStringLiteral("RPATH")) ||
                 dynamic.out.contains(QStringLiteral("RUNPATH")));
  }
  EXPECT_TRUE(QFileInfo(prefix(QStringLiteral("share/cragline3d/FabAssets"))).isDir());
  const QString desktop = prefix(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"));
  const QString icon =
      prefix(QStringLiteral("share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"));
  const QString metainfo =
      prefix(QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));

  const Result entry = run(QStringLiteral("desktop-file-validate"), {desktop});
  EXPECT_EQ(entry.status, 0);
  // The validator can print warnings or hints and still exit with 0, so its output must be empty
  // as well.
  EXPECT_EQ(entry.out + entry.err, QString());
  const QString text = readText(desktop);
  // The line breaks in the patterns pin whole lines. Categories is left open at its end, so more
  // categories may follow Game.
  for (const QString& line :
       {QStringLiteral("\nName=Cragline 3D\n"), QStringLiteral("\nExec=cragline3d %u\n"),
        QStringLiteral("\nIcon=") + kAppId + u'\n', QStringLiteral("\nCategories=Game;"),
        QStringLiteral("\nMimeType=x-scheme-handler/nimbrel-3d;x-scheme-handler/cragline3d;\n")}) {
    EXPECT_TRUE(text.contains(line)) << line.toStdString() << text.toStdString();
  }

  // --no-net keeps the result independent of the network, and --pedantic makes the validator
  // report its smallest remarks too.
  const Result appstream =
      run(QStringLiteral("appstreamcli"),
          {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), metainfo});
  EXPECT_EQ(appstream.status, 0) << appstream.out.toStdString() << appstream.err.toStdString();
  // The launchable entry ties the metainfo to the desktop file, so its name must change together
  // with the application id.
  EXPECT_TRUE(readText(metainfo).contains(QStringLiteral("<launchable type=\"desktop-id\">") + kAppId +
                                          QStringLiteral(".desktop</launchable>")));

  // The icon as desktops draw it (librsvg): an opaque rounded tile, see-through at the corners.
  const QString png = home_.filePath(QStringLiteral("icon.png"));
  const Result drawn =
      run(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QStringLiteral("128"), QStringLiteral("-h"),
                                           QStringLiteral("128"), QStringLiteral("-o"), png, icon});
  ASSERT_EQ(drawn.status, 0) << drawn.err.toStdString();
  const QImage image(png);
  ASSERT_EQ(image.size(), QSize(128, 128));
  // (2, 2) lies outside the rounded corner and (64, 64) is the centre of the tile.
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(image.pixel(64, 64)), 255);
  EXPECT_GT(distinctColours(image), 20);
}

TEST_F(Installed, InstalledGameAnswersWithoutADisplayAndRendersFromItsPrefix) {
  // With both variables gone there is no display to connect to, so --version and --help have to
  // answer before a window is needed.
  QProcessEnvironment headless = homeEnvironment();
  headless.remove(QStringLiteral("DISPLAY"));
  headless.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // Output is compared by its beginning because the help goes on with the options. The usage line
  // repeats the full path the program was started by.
  const struct {
    QString program;
    QString arg;
    QString out;  // the start of stdout
  } answers[] = {
      {game(), QStringLiteral("--version"), QStringLiteral("cragline3d " VERSION_TEXT "\n")},
      {game(), QStringLiteral("--help"),
       QStringLiteral("Usage: ") + game() + QStringLiteral(" [options] [link]\n")},
      {prefix(QStringLiteral("bin/nimbrel-kit")), QStringLiteral("--version"),
       QStringLiteral("nimbrel-kit " VERSION_TEXT "\n")},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE((a.program + u' ' + a.arg).toStdString());
    const Result r = run(a.program, {a.arg}, headless);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(a.out)) << r.out.toStdString();
  }

  // Run from a folder of its own, far from the build tree.
  const QString shot = home_.filePath(QStringLiteral("shot.png"));
  // This run keeps the display settings, unlike the ones above, because it has to draw.
  const Result rendered =
      run(game(), {QStringLiteral("--screenshot"), shot, QStringLiteral("--frames"), QStringLiteral("20")},
          homeEnvironment(), home_.path());
  ASSERT_EQ(rendered.status, 0) << rendered.err.toStdString();
  const QImage image(shot);
  EXPECT_EQ(image.size(), QSize(1280, 800));
  EXPECT_GT(distinctColours(image), 200);
}

TEST_F(Installed, ASecondStartHandsItsLinkToTheRunningGameWhichKeepsItsWindowPlace) {
  const QProcessEnvironment env = homeEnvironment();
  const Result made =
      run(game(), {QStringLiteral("blueprint"), QStringLiteral("--action"), QStringLiteral("gust")}, env);
  ASSERT_EQ(made.status, 0) << made.err.toStdString();
  // Output that is not the expected JSON gives an empty link here, which the next check reports
  // along with the text.
  const QString link =
      QJsonDocument::fromJson(made.out.toUtf8()).object().value(QStringLiteral("deepLinkURL")).toString();
  ASSERT_TRUE(link.startsWith(QStringLiteral("nimbrel-3d://blueprint?code=NM3D-"))) << made.out.toStdString();

  QProcess first;
  first.setProcessEnvironment(env);
  // The size differs from the 1280 by 800 of the screenshot above, so a saved 1000 by 700 can be
  // told from that size.
  first.start(game(), {QStringLiteral("--size"), QStringLiteral("1000x700")});
  // The link must not be sent before the socket exists, or the second start would find no running
  // game to hand it to.
  ASSERT_TRUE(servesLinks(first)) << first.readAllStandardError().toStdString();

  // The same environment leads the second start to the first one's socket. It prints the running
  // game's answer as its own output and ends; run() would time out if it stayed open as a second
  // game.
  const Result loaded = run(game(), {link}, env);
  EXPECT_EQ(loaded.status, 0) << loaded.err.toStdString();
  EXPECT_TRUE(loaded.out.startsWith(QStringLiteral("cragline3d: the running game: Loaded 3D Blueprint: ")))
      << loaded.out.toStdString();
  // The share sheet's import records the share in the studio profile on disk.
  const Result profile = run(prefix(QStringLiteral("bin/nimbrel-kit")),
                             {QStringLiteral("profile"), QStringLiteral("show")}, env);
  // A separate program reads the profile while the game still runs, so the count must already be
  // on disk and not just in the game's memory.
  EXPECT_TRUE(profile.out.contains(QStringLiteral("\"sharedBlueprintCount\":1")))
      << profile.out.toStdString();

  // The link has the code's prefix but nothing after it. The refusal comes back through the second
  // start, as status 1 and text on stderr, and the running game must survive it.
  const Result refused = run(game(), {QStringLiteral("nimbrel-3d://blueprint?code=NM3D-")}, env);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.startsWith(
      QStringLiteral("cragline3d: the running game: Invalid or incomplete NM3D share code.")))
      << refused.err.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  // The game has to end in good order before the settings are read, since it saves its window size
  // on exit.
  EXPECT_EQ(terminate(first), 0);

  // The window's size was saved at exit and is where the next start opens.
  const QString settings = home_.filePath(QStringLiteral("config/cragline3d/cragline3d.conf"));
  // The line break after the number keeps a value such as 7000 from matching.
  EXPECT_TRUE(readText(settings).contains(QStringLiteral("height=700\n")));
  EXPECT_TRUE(readText(settings).contains(QStringLiteral("width=1000\n")));
  QProcess again;
  again.setProcessEnvironment(env);
  // Started without --size, so the size must come from the settings. This run saves again at exit:
  // had it opened at another size, the checks below would find that one.
  again.start(game(), QStringList());
  ASSERT_TRUE(servesLinks(again)) << again.readAllStandardError().toStdString();
  EXPECT_EQ(terminate(again), 0);
  EXPECT_TRUE(readText(settings).contains(QStringLiteral("width=1000\n")))
      << readText(settings).toStdString();
  EXPECT_TRUE(readText(settings).contains(QStringLiteral("height=700\n")));
}

// The Debian package, made by CPack from the same install rules.
QString makePackage(const QString& folder) {
  const Result made = run(QStringLiteral(CPACK_EXE),
                          {QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake"),
                           QStringLiteral("-B"), folder});
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(made.status, 0) << made.out.toStdString() << made.err.toStdString();
  const QStringList debs = QDir(folder).entryList({QStringLiteral("*.deb")}, QDir::Files);
  // Exactly one package is expected. None, or more than one, gives an empty path, which the
  // callers assert against.
  return debs.size() == 1 ? QDir(folder).filePath(debs.front()) : QString();
}

TEST(DebianPackage, HoldsTheInstalledFilesAndNamesWhatTheyNeed) {
  // There is no fixture here to create the application object, so the test does it itself.
  application();
  QTemporaryDir folder;
  const QString deb = makePackage(folder.path());
  ASSERT_FALSE(deb.isEmpty());
  const Result fields = run(QStringLiteral("dpkg-deb"),
                            {QStringLiteral("-f"), deb, QStringLiteral("Package"), QStringLiteral("Version"),
                             QStringLiteral("Section"), QStringLiteral("Depends")});
  ASSERT_EQ(fields.status, 0) << fields.err.toStdString();
  EXPECT_TRUE(fields.out.startsWith(
      QStringLiteral("Package: cragline3d\nVersion: " VERSION_TEXT "\nSection: games\n")))
      << fields.out.toStdString();
  // Libraries the programs link (found by dpkg-shlibdeps) and what is loaded at run time.
  for (const char* needed :
       {"libqt6quick6", "libqt6quick3d6", "libgstreamer1.0-0", "libavcodec59", "qt6-qpa-plugins",
        "qml6-module-quick3d", "qml6-module-qtquick-controls", "gstreamer1.0-plugins-bad", "fonts-inter",
        "fonts-materialdesignicons-webfont", "pocketsphinx-en-us"}) {
    // Looks for the bare name, so a version condition after it in Depends does not matter.
    EXPECT_TRUE(fields.out.contains(QString::fromLatin1(needed))) << needed;
  }
  // apt finds every one of them on this Debian (a dry run: nothing is installed).
  const Result simulated =
      run(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-s"), deb});
  EXPECT_EQ(simulated.status, 0) << simulated.out.toStdString() << simulated.err.toStdString();
  EXPECT_TRUE(simulated.out.contains(QStringLiteral("\nInst cragline3d (" VERSION_TEXT " ")))
      << simulated.out.toStdString();
  const Result files = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
  for (const QString& path :
       {QStringLiteral("./usr/bin/cragline3d"), QStringLiteral("./usr/bin/nimbrel-kit"),
        QStringLiteral("./usr/share/cragline3d/FabAssets/"),
        QStringLiteral("./usr/share/applications/") + kAppId + QStringLiteral(".desktop"),
        QStringLiteral("./usr/share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"),
        QStringLiteral("./usr/share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml")}) {
    // The listing shows paths with a leading "./". The space before and the line break after pin
    // the whole path, so a longer name that merely starts the same does not count.
    EXPECT_TRUE(files.out.contains(u' ' + path + u'\n')) << path.toStdString();
  }
}

// Installs the package with apt and starts the game from /usr: only on a throw-away machine.
TEST(DebianPackage, InstallsWithAptAndTheGameStartsFromTheInstalledFiles) {
  // Both conditions must hold. The skip leaves the test at once, before a package is built.
  if (::geteuid() != 0 || qEnvironmentVariableIsEmpty("CI"))
    GTEST_SKIP() << "installs into /usr: runs only as root with CI set";
  application();
  QTemporaryDir folder;
  const QString deb = makePackage(folder.path());
  ASSERT_FALSE(deb.isEmpty());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Keeps package scripts from asking questions, which nobody would answer before run() gives up
  // after two minutes.
  env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
  const Result installed =
      run(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"), deb}, env);
  ASSERT_EQ(installed.status, 0) << installed.out.toStdString() << installed.err.toStdString();
  // From here to the removal the checks are EXPECTs, so a failure among them does not return early
  // and leave the package installed.
  EXPECT_TRUE(
      QFileInfo::exists(QStringLiteral("/usr/share/applications/") + kAppId + QStringLiteral(".desktop")));
  const Result version = run(QStringLiteral("/usr/bin/cragline3d"), {QStringLiteral("--version")});
  // The whole output is compared here, not just its beginning, so an extra line on stdout fails
  // the test.
  EXPECT_EQ(version.out, QStringLiteral("cragline3d " VERSION_TEXT "\n"));
  const QString shot = folder.filePath(QStringLiteral("shot.png"));
  const Result rendered =
      run(QStringLiteral("/usr/bin/cragline3d"),
          {QStringLiteral("--screenshot"), shot, QStringLiteral("--frames"), QStringLiteral("20")});
  EXPECT_EQ(rendered.status, 0) << rendered.err.toStdString();
  // If no screenshot was written, the image is empty and counts 0 colours, so this fails without a
  // separate check for the file.
  EXPECT_GT(distinctColours(QImage(shot)), 200);
  const Result removed =
      run(QStringLiteral("apt-get"),
          {QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("cragline3d")}, env);
  EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
}

}  // namespace
