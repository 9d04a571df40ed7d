// Global hot keys on a real X server: an Xvfb of the test's own, the
// window layer's application on it, a key grab, and Ctrl+Alt+K pressed by
// xdotool. A combination another client holds is refused, and nothing stays
// grabbed once a key is released. On the same server, a screen area
// dragged by xdotool's pointer comes back as a PNG of that rectangle.
#include "platform/desktop/GlobalHotKeys.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/desktop/ScreenCapture.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Forms.h"

namespace {

void QuietStandardStreams() {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return;
  for (int fd : {0, 1, 2}) dup2(null, fd);
  if (null > 2) close(null);
}

class XServer {
public:
  XServer() {
    const char* xvfb = std::getenv("VX_XVFB");
    if (xvfb == nullptr || access(xvfb, X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(fds[0]);
      // The server ends with the test, and keeps none of its output pipes
      // (the test runner waits for those to close).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      QuietStandardStreams();
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) Display = ":" + number;
  }
  ~XServer() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  std::string Display;

private:
  pid_t FPid = -1;
};

XServer* gServer = nullptr;

// Runs the window layer's events until Done or five seconds.
template <class F>
bool PumpUntil(F Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Another program holding Ctrl+Alt+K: this binary again, in the holder
// test, until it is killed.
class THolder {
public:
  THolder(const std::string& Ready) {
    FPid = fork();
    if (FPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      QuietStandardStreams();
      setenv("VX_HOLD_KEY", Ready.c_str(), 1);
      char self[4096] = {};
      const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      if (n > 0)
        execl(self, self, "--gtest_filter=GlobalHotKeysHolder.*", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~THolder() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }

private:
  pid_t FPid = -1;
};

int Press(const char* Keys) {
  const std::string command = std::string("DISPLAY=") + gServer->Display + " '" + std::getenv("VX_XDOTOOL") +
                              "' key " + Keys;
  return std::system(command.c_str());
}

class GlobalHotKeysTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gServer = new XServer();
    // The other program of a test inherits the display.
    if (gServer->Display.empty()) return;
    setenv("DISPLAY", gServer->Display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Application->Initialize();
  }
  static void TearDownTestSuite() {
    // The application stays until the process ends; the server goes now.
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    if (gServer->Display.empty()) GTEST_FAIL() << "Xvfb could not be started (scripts/setup installs it)";
  }
};

TEST_F(GlobalHotKeysTest, APressedCombinationReachesItsSlotAndATakenOneIsRefused) {
  WideString reason;
  ASSERT_TRUE(TGlobalHotKeys::Supported(&reason)) << UTF8Encode(reason);
  TGlobalHotKeys keys;
  std::vector<Integer> pressed;
  keys.OnHotKey = [&](Integer Id) { pressed.push_back(Id); };
  ASSERT_TRUE(keys.Register(2, hkCtrl | hkAlt, 'K'));
  EXPECT_TRUE(keys.Registered(2));
  ASSERT_EQ(Press("ctrl+alt+k"), 0);
  EXPECT_TRUE(PumpUntil([&] { return !pressed.empty(); }));
  EXPECT_EQ(pressed, std::vector<Integer>{2});
  // Another modifier set is another combination: nothing comes of it
  // before the next press of the held one arrives.
  pressed.clear();
  ASSERT_EQ(Press("ctrl+k ctrl+alt+k"), 0);
  EXPECT_TRUE(PumpUntil([&] { return !pressed.empty(); }));
  EXPECT_EQ(pressed, std::vector<Integer>{2});

  // Keys this layer does not map are refused.
  EXPECT_FALSE(keys.Register(3, hkCtrl, 0x5B));
  // Released, nothing reaches its slot: only the still-held one arrives.
  ASSERT_TRUE(keys.Register(4, hkCtrl | hkShift, 'K'));
  EXPECT_TRUE(keys.Unregister(2));
  EXPECT_FALSE(keys.Unregister(2));
  pressed.clear();
  ASSERT_EQ(Press("ctrl+alt+k ctrl+shift+k"), 0);
  EXPECT_TRUE(PumpUntil([&] { return !pressed.empty(); }));
  EXPECT_EQ(pressed, std::vector<Integer>{4});
}

TEST_F(GlobalHotKeysTest, ACombinationAnotherProgramHoldsIsNotHad) {
  const std::string ready = std::string(std::getenv("VX_TEST_TMP")) + "/holder-ready";
  THolder holder(ready);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (access(ready.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(access(ready.c_str(), F_OK), 0) << "the other program never held the key";
  TGlobalHotKeys keys;
  EXPECT_FALSE(keys.Register(1, hkCtrl | hkAlt, 'K'));
  EXPECT_FALSE(keys.Registered(1));
  // Another combination is free.
  EXPECT_TRUE(keys.Register(1, hkCtrl | hkShift, 'K'));
}

// Run only as the other program of the test above.
TEST(GlobalHotKeysHolder, HoldsCtrlAltK) {
  const char* ready = std::getenv("VX_HOLD_KEY");
  if (ready == nullptr) GTEST_SKIP() << "only the other program of a hot-key test holds keys";
  Application->Initialize();
  TGlobalHotKeys keys;
  if (!keys.Register(1, hkCtrl | hkAlt, 'K')) std::_Exit(1);
  if (FILE* f = std::fopen(ready, "w")) std::fclose(f);
  for (;;) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_F(GlobalHotKeysTest, WithoutATrayHostTheTrayIconIsAddedButNotVisible) {
  TTrayIcon icon;
  icon.SetTip(u"Harlaxon Vellumix");
  icon.Show();
  EXPECT_TRUE(icon.Added());
  // An X server without a tray host.
  EXPECT_FALSE(TTrayIcon::Available());
  EXPECT_FALSE(icon.Visible());
  EXPECT_FALSE(icon.SetIconPng("not a picture", 13));
  icon.Hide();
  EXPECT_FALSE(icon.Added());
}

}  // namespace

namespace {

class ScreenCaptureTest : public GlobalHotKeysTest {};

int Pointer(const std::string& Steps) {
  const std::string command =
      std::string("DISPLAY=") + gServer->Display + " '" + std::getenv("VX_XDOTOOL") + "' " + Steps;
  return std::system(command.c_str());
}

TEST_F(ScreenCaptureTest, ADraggedRectangleOverAWindowComesBackAsItsPicture) {
  // A window of two known colours: red on the left, blue on the right.
  TForm window(nullptr);
  window.SetBorderStyle(bsNone);
  window.SetBounds(100, 100, 300, 200);
  auto* left = new TPanel(&window);
  left->SetParent(&window);
  left->SetBevelOuter(bvNone);
  left->SetParentBackground(false);
  left->SetColor(static_cast<TColor>(0x0000FF));
  left->SetBounds(0, 0, 150, 200);
  auto* right = new TPanel(&window);
  right->SetParent(&window);
  right->SetBevelOuter(bvNone);
  right->SetParentBackground(false);
  right->SetColor(static_cast<TColor>(0xFF0000));
  right->SetBounds(150, 0, 150, 200);
  window.SetCaption(u"vx-capture-target");
  window.Show();
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  // The X server maps and exposes the window in its own time (seconds on a
  // busy machine): wait until it is viewable, then let the window paint the
  // exposed area before the screen is taken.
  const std::string viewable = std::string("DISPLAY=") + gServer->Display + " timeout 30 '" +
                               std::getenv("VX_XDOTOOL") + "' search --sync --onlyvisible --name vx-capture-target >/dev/null";
  ASSERT_EQ(std::system(viewable.c_str()), 0) << "the window never became viewable";
  for (int i = 0; i < 50; ++i) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  int dragged = -1;
  SetScreenCaptureShownHook(
      [&] { dragged = Pointer("mousemove 200 150 mousedown 1 mousemove 250 170 mousemove 300 190 mouseup 1"); });
  AnsiString png;
  WideString reason;
  const bool taken = CaptureScreenArea(png, reason);
  SetScreenCaptureShownHook(nullptr);
  ASSERT_EQ(dragged, 0);
  ASSERT_TRUE(taken) << UTF8Encode(reason);
  TMemoryStream stream;
  stream.WriteBuffer(png.data(), static_cast<Int64>(png.size()));
  stream.SetPosition(0);
  TPngImage picture;
  picture.LoadFromStream(stream);
  // Both corners the pointer passed over are in it.
  EXPECT_EQ(picture.Width(), 101);
  EXPECT_EQ(picture.Height(), 41);
  EXPECT_EQ(picture.PixelARGB(5, 20) & 0xFFFFFFu, 0xFF0000u) << "red from the left half";
  EXPECT_EQ(picture.PixelARGB(95, 20) & 0xFFFFFFu, 0x0000FFu) << "blue from the right half";

  // Escape cancels without a picture or a reason.
  SetScreenCaptureShownHook([&] { dragged = Pointer("key Escape"); });
  png = "x";
  EXPECT_FALSE(CaptureScreenArea(png, reason));
  SetScreenCaptureShownHook(nullptr);
  EXPECT_TRUE(png.empty());
  EXPECT_TRUE(reason.empty());
}

}  // namespace
