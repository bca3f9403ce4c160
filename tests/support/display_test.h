#pragma once
// A GoogleTest fixture base for tests on a private Xvfb server (one per test program), and
// a plain window that records the clicks that reach it.
//
//   class MyWindows : public test_support::DisplayTest<MyWindows, 640, 480> { ... };
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "support/x_display.h"

namespace test_support {

// `Suite` names the deriving fixture, so each suite has its own display.
template <class Suite, int Width, int Height>
class DisplayTest : public ::testing::Test {
 protected:
  static inline PrivateDisplay display_;

  static void SetUpTestSuite() { display_.start(Width, Height); }
  static void TearDownTestSuite() { display_.stop(); }

  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
  }
};

// An ordinary undecorated window at x, y; `clicks` holds where each button press that
// reached it landed, in screen coordinates. Shown when made, destroyed with the object.
class ClickCatcher {
 public:
  ClickCatcher(int x, int y, int width, int height) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_widget_set_size_request(window_, width, height);
    gtk_window_move(GTK_WINDOW(window_), x, y);
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       static_cast<ClickCatcher*>(self)->clicks.emplace_back(static_cast<int>(e->x_root),
                                                                             static_cast<int>(e->y_root));
                       return FALSE;
                     }),
                     this);
    gtk_widget_show(window_);
  }
  ~ClickCatcher() { gtk_widget_destroy(window_); }
  ClickCatcher(const ClickCatcher&) = delete;
  ClickCatcher& operator=(const ClickCatcher&) = delete;

  GtkWidget* widget() const { return window_; }
  bool shown() const { return gtk_widget_get_mapped(window_) != 0; }

  std::vector<std::pair<int, int>> clicks;

 private:
  GtkWidget* window_ = nullptr;
};

}  // namespace test_support
