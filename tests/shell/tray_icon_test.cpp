// The tray icon beside a real XEmbed tray host (trayer): it is taken into the tray, and
// GTK reports no fault on the way. The host resizes the icon's window as it lays it out;
// an icon whose window GTK made twice thawed updates it never froze (a Gdk-CRITICAL).
#include "support/display_test.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shell/facilities/tray.h"
#include "shell/main_thread.h"
#include "support/session_bus.h"

// Xlib's macros (None among them) after the test framework's names.
#include <gdk/gdkx.h>

namespace {

using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;

class TrayHost : public test_support::DisplayTest<TrayHost, 640, 480> {
 protected:
  static void SetUpTestSuite() {
    // A bus of its own, with no StatusNotifierWatcher of the desktop's on it: the icon goes
    // to the XEmbed tray.
    bus_.start();
    display_.start(640, 480, {"trayer"});
  }
  static inline test_support::PrivateSessionBus bus_;

  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    shell::mark_main_thread();
    handler_ = g_log_set_handler("Gdk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                 &TrayHost::on_log, this);
  }
  void TearDown() override {
    if (handler_) g_log_remove_handler("Gdk", handler_);
  }

  static void on_log(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<TrayHost*>(self)->faults_.emplace_back(message);
  }

  // Whether a tray host holds the system tray selection of the screen.
  static bool tray_host_present() {
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Atom selection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(x, selection) != 0;
  }

  static shell::TrayIconOptions spec() {
    shell::TrayIconOptions s;
    s.icon.width = 32;
    s.icon.height = 32;
    s.icon.rgba.assign(std::size_t{32} * 32 * 4, 0xc0);
    s.tooltip = "tray icon test";
    s.menu.push_back(shell::MenuEntry::item("quit", "Quit"));
    return s;
  }

  guint handler_ = 0;
  std::vector<std::string> faults_;
};

TEST_F(TrayHost, IconIsTakenIntoTheTrayWithoutToolkitFaults) {
  // It went wrong in about three starts of four: several hosts, one icon each.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t host =
        test_support::spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "40",
                             "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"},
                            /*quiet=*/true);
    ASSERT_GT(host, 0);
    ASSERT_TRUE(pump_until(&TrayHost::tray_host_present, 20s)) << "the tray host did not start";
    {
      auto icon = shell::TrayIcon::create(spec());
      ASSERT_TRUE(icon.has_value()) << icon.error();
      EXPECT_TRUE(pump_until([&] { return (*icon)->is_embedded().value_or(false); }, 10s))
          << "the icon was not taken into the tray";
      // The host lays the icon out in steps after taking it.
      pump_for(400ms);
    }
    pump_for(50ms);
    test_support::end_process(host);
    pump_until([] { return !tray_host_present(); }, 5s);
  }
  EXPECT_TRUE(faults_.empty()) << faults_.size() << " toolkit faults, the first: " << faults_.front();
}

}  // namespace
